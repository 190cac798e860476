/*
 * Turns SIGINT, SIGTERM and SIGHUP into a call of `quit` on the event loop. The handler writes the
 * signal number as one byte into a socket pair. A notifier on the other end reads that byte and
 * passes the signal's name to `quit`.
 */
#include "sim/QuitSignals.h"

#include <QObject>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void noteSignal(int signal)
{
    // Only async-signal-safe work here; the program's thread does the rest.
    const char byte = char(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

QString signalName(int signal)
{
    switch (signal) {
    case SIGINT:
        return QStringLiteral("SIGINT");
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

} // namespace

void onQuitSignals(QObject* context, std::function<void(const QString&)> quit)
{
    ::signal(SIGPIPE, SIG_IGN);
    // The pair is made only once, and a later call reuses it with one more notifier; when the pair
    // cannot be made, no handler is installed.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [quit] {
        char byte = 0;
        if (::read(signalPipe[0], &byte, 1) == 1)
            quit(signalName(byte));
    });
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, system calls that these signals interrupt resume instead of failing.
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}
#else
void onQuitSignals(QObject*, std::function<void(const QString&)>) {}
#endif
