/*
 * Turns SIGTERM, SIGHUP and SIGINT into one Qt signal. The handler writes the signal number as a
 * byte into a socket pair, and a notifier on the other end reads it in the event loop and emits
 * stopRequested. The handler then restores default handling, so that a second request ends the
 * process.
 */
#include "common/StopSignals.h"

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Made once per process; a later watcher finds it open and reuses it.
int signalPipe[2] = {-1, -1};
constexpr int stopSignals[] = {SIGTERM, SIGHUP, SIGINT};

void noteSignal(int signalNumber)
{
    // Only async-signal-safe work here: the watcher's thread does the rest.
    const int savedErrno = errno;
    const auto byte = static_cast<char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    // The next request is not caught: it ends the process even if this one's work hangs.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int signal : stopSignals)
        ::sigaction(signal, &fallback, nullptr);
    // Restored so the interrupted code never sees errno changed by write or sigaction.
    errno = savedErrno;
}

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent)
{
    // If the pair cannot be made, no handler is installed and the three signals keep their default
    // action.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
        char byte = 0;
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        notifier->setEnabled(false); // once
        m_received = true;
        emit stopRequested(int(static_cast<unsigned char>(byte)));
    });
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    // While the handler runs, the other stop signals are blocked; one arriving then is delivered
    // after it returns, under the default action it has set.
    sigemptyset(&action.sa_mask);
    for (const int signal : stopSignals)
        sigaddset(&action.sa_mask, signal); // the first one alone is caught
    // With SA_RESTART, system calls the handler interrupted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : stopSignals)
        ::sigaction(signal, &action, nullptr);
}
void StopSignals::survivePipeReadersGoingAway()
{
    ::signal(SIGPIPE, SIG_IGN);
}

QString StopSignals::nameOf(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signalNumber);
    }
}
#else
StopSignals::StopSignals(QObject* parent) : QObject(parent) {}
void StopSignals::survivePipeReadersGoingAway() {}
QString StopSignals::nameOf(int signalNumber)
{
    return QStringLiteral("signal %1").arg(signalNumber);
}
#endif
