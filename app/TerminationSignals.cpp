/*
 * Turns SIGTERM, SIGHUP and SIGINT into one call on a Qt thread, using a socket pair as a
 * self-pipe. The handler writes a byte into the pair and restores default handling; a
 * QSocketNotifier on the read end then runs endSession from the event loop. logWithoutWindow
 * writes a line to standard error and, on Unix, to syslog.
 */
#include "app/TerminationSignals.h"

#include <QCoreApplication>
#include <QObject>
#include <QString>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <syslog.h>
#include <unistd.h>

namespace {

// Both ends stay -1 until the first successful call; the handler writes to [1] and the notifier
// reads [0].
int signalPipe[2] = {-1, -1};
constexpr int endingSignals[] = {SIGTERM, SIGHUP, SIGINT};

void noteSignal(int)
{
    // Only async-signal-safe work here: the window's thread does the rest.
    const int savedErrno = errno;
    // The byte's value does not matter: the read end becoming readable is the whole message.
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
    // The next signal is not caught: it ends the process even if this one's work hangs.
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    for (const int signal : endingSignals)
        ::sigaction(signal, &fallback, nullptr);
    // Restores errno so that the code the signal interrupted sees its own value.
    errno = savedErrno;
}

} // namespace

void onTerminationSignals(QObject* context, std::function<void()> endSession)
{
    // The pair is created only once. If socketpair fails, no handler is installed and the signals
    // keep their default action.
    if (signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [notifier, endSession = std::move(endSession)] {
                         char byte;
                         [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
                         // Stops further notifications, so endSession runs at most once.
                         notifier->setEnabled(false); // once
                         endSession();
                     });
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // Blocks the other ending signals while the handler runs; once it returns they meet the
    // default action it restored.
    for (const int signal : endingSignals)
        sigaddset(&action.sa_mask, signal); // the first one alone is caught
    // Interrupted system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : endingSignals)
        ::sigaction(signal, &action, nullptr);
}

#else
void onTerminationSignals(QObject*, std::function<void()>) {}

#endif

void logWithoutWindow(const QString& text)
{
    QString line = text;
    // CR LF becomes one space before lone LFs are replaced, e.g. "a\r\nb" gives "a b", not "a  b".
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
    std::fprintf(stderr, "%s: %s\n", name.constData(), line.toLocal8Bit().constData());
    std::fflush(stderr);
#ifdef Q_OS_UNIX
    static const QByteArray ident = name; // openlog keeps the pointer
    // The static initialiser makes openlog run on the first call only.
    static const bool opened = (::openlog(ident.constData(), LOG_PID, LOG_USER), true);
    Q_UNUSED(opened);
    ::syslog(LOG_WARNING, "%s", line.toUtf8().constData());
#endif
}
