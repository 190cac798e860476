/*
 * POSIX helpers for loading a simulated module: LineEnd opens a tty raw at 115200 baud, writes
 * everything and drains replies; a linear congruential generator makes noise; two /proc readers
 * give a process's resident memory and CPU time.
 */
#include "support/LineLoad.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

LineEnd::LineEnd(const QString& path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC))
{
    termios t{};
    // If tcgetattr fails, e.g. on something that is not a tty, the descriptor stays open with its
    // settings unchanged.
    if (m_fd >= 0 && ::tcgetattr(m_fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::cfsetspeed(&t, B115200);
        ::tcsetattr(m_fd, TCSANOW, &t);
    }
}

LineEnd::~LineEnd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LineEnd::write(const char* bytes, qsizetype size) const
{
    qsizetype done = 0;
    while (done < size) {
        const ssize_t n = ::write(m_fd, bytes + done, size_t(size - done));
        // An interrupted or would-block write waits up to 100 ms for room, then retries; any other
        // error or a zero-byte write gives false.
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

void LineEnd::drain() const
{
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    char sink[4096];
    while (::read(m_fd, sink, sizeof sink) > 0) {
    }
}

void fillWithNoise(QByteArray& bytes, quint32& seed)
{
    for (char& byte : bytes) {
        // The seed is advanced in place, so consecutive calls continue one sequence; the byte kept
        // is bits 16 to 23 of the state.
        seed = seed * 1103515245 + 12345;
        byte = char(seed >> 16);
    }
}

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

double cpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // The fields after the command name, which is in parentheses: utime and stime are the
    // 14th and 15th of the whole line.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // Clock ticks divided by ticks per second; a missing field reads as 0.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) /
           double(::sysconf(_SC_CLK_TCK));
}
