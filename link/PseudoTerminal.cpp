#include "link/PseudoTerminal.h"

#include <QtGlobal>

#ifndef Q_OS_WIN

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

QString lastError(const char* step)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(step),
                                        QString::fromLocal8Bit(std::strerror(errno)));
}

} // namespace

PseudoTerminal::PseudoTerminal()
{
    // Close-on-exec: a program started meanwhile must not keep the line up behind its back.
    m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (m_master < 0) {
        m_error = lastError("posix_openpt");
        return;
    }
    const char* slave = nullptr;
    if (::grantpt(m_master) != 0)
        m_error = lastError("grantpt");
    else if (::unlockpt(m_master) != 0)
        m_error = lastError("unlockpt");
    else if ((slave = ::ptsname(m_master)) == nullptr)
        m_error = lastError("ptsname");
    else if ((m_slaveKeeper = ::open(slave, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
        m_error = lastError("open slave");
    if (!m_error.isEmpty()) {
        ::close(m_master);
        m_master = -1;
        return;
    }
    m_slavePath = QString::fromLocal8Bit(slave);
    // Raw from the start, so that nothing written before the other program opens the line is
    // echoed back or changed on its way.
    termios raw{};
    if (::tcgetattr(m_slaveKeeper, &raw) == 0) {
        ::cfmakeraw(&raw);
        ::tcsetattr(m_slaveKeeper, TCSANOW, &raw);
    }
    // Answers must never stall the one writing them when nobody reads the line.
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
}

PseudoTerminal::~PseudoTerminal()
{
    if (m_slaveKeeper >= 0)
        ::close(m_slaveKeeper);
    if (m_master >= 0)
        ::close(m_master);
}

QByteArray PseudoTerminal::read(int timeoutMs) const
{
    if (m_master < 0)
        return {};
    pollfd p{m_master, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0 || !(p.revents & POLLIN))
        return {};
    char buffer[4096];
    const ssize_t n = ::read(m_master, buffer, sizeof buffer);
    return n > 0 ? QByteArray(buffer, n) : QByteArray();
}

qsizetype PseudoTerminal::unread() const
{
    if (m_master < 0)
        return 0;
    // Asking whether there is anything to read first moves what is still on its way from the
    // slave into the master's buffer, where it can be counted.
    pollfd p{m_master, POLLIN, 0};
    ::poll(&p, 1, 0);
    int count = 0;
    return ::ioctl(m_master, FIONREAD, &count) == 0 ? count : 0;
}

bool PseudoTerminal::write(const QByteArray& bytes) const
{
    if (m_master < 0)
        return false;
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

int PseudoTerminal::lineBaudRate() const
{
    termios line{};
    if (m_slaveKeeper < 0 || ::tcgetattr(m_slaveKeeper, &line) != 0)
        return 0;
    switch (::cfgetospeed(&line)) {
    case B50:
        return 50;
    case B75:
        return 75;
    case B110:
        return 110;
    case B134:
        return 134;
    case B150:
        return 150;
    case B200:
        return 200;
    case B300:
        return 300;
    case B600:
        return 600;
    case B1200:
        return 1200;
    case B1800:
        return 1800;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
#ifdef B57600
    case B57600:
        return 57600;
#endif
#ifdef B115200
    case B115200:
        return 115200;
#endif
#ifdef B230400
    case B230400:
        return 230400;
#endif
#ifdef B460800
    case B460800:
        return 460800;
#endif
#ifdef B921600
    case B921600:
        return 921600;
#endif
    default:
        // A rate without a name of its own (set as a custom rate) is not told here; the
        // caller then assumes the tool's usual rate.
        return 0;
    }
}

void PseudoTerminal::hangUp()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

void PseudoTerminal::holdOutput(bool hold)
{
    if (m_slaveKeeper >= 0)
        ::tcflow(m_slaveKeeper, hold ? TCOOFF : TCOON);
}

#else

PseudoTerminal::PseudoTerminal()
    : m_error(QStringLiteral("pseudo-terminals are not available on this system"))
{
}

PseudoTerminal::~PseudoTerminal() = default;

QByteArray PseudoTerminal::read(int) const
{
    return {};
}

qsizetype PseudoTerminal::unread() const
{
    return 0;
}

bool PseudoTerminal::write(const QByteArray&) const
{
    return false;
}

int PseudoTerminal::lineBaudRate() const
{
    return 0;
}

void PseudoTerminal::hangUp() {}
void PseudoTerminal::holdOutput(bool) {}

#endif
