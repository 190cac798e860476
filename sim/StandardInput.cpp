/*
 * Reads standard input whenever the event loop reports it readable, and splits the bytes into
 * lines in take. An unfinished line stays in m_pending between reads.
 */
#include "sim/StandardInput.h"

#include <QString>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <cerrno>
#include <unistd.h>

StandardInput::StandardInput(QObject* parent) : QObject(parent)
{
    m_notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        // An interrupted or not-yet-ready read waits for the next notification; zero bytes or any
        // other error end the input.
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            // The end of the input: the module goes on without it.
            m_notifier->setEnabled(false);
            return;
        }
        take(QByteArray(buffer, qsizetype(n)));
    });
}
#else
StandardInput::StandardInput(QObject* parent) : QObject(parent) {}
#endif

void StandardInput::take(const QByteArray& bytes)
{
    m_pending += bytes;
    for (;;) {
        const qsizetype end = m_pending.indexOf('\n');
        if (end < 0)
            break;
        QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (std::exchange(m_skipping, false))
            continue;
        if (line.endsWith('\r'))
            line.chop(1);
        emit lineRead(QString::fromLocal8Bit(line));
    }
    // A line this long with no line end sends out its first maxLineLength bytes once, and
    // m_skipping then drops everything up to and including the next line end.
    if (m_pending.size() > maxLineLength) {
        if (!m_skipping)
            emit lineRead(QString::fromLocal8Bit(m_pending.left(maxLineLength)));
        m_skipping = true;
        m_pending.clear();
    }
}
