#pragma once

#include <QByteArray>
#include <QString>

// Loading a simulated module as a program: the tool's end of its line, a generator of noise
// for it, and what the module's process costs. POSIX (termios, /proc), as the tests and
// benchmarks that use it.

// The tool's end of a line, opened as the tool opens its port: raw, at 115200 baud.
class LineEnd
{
public:
    explicit LineEnd(const QString& path);
    ~LineEnd();
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // Writes all of it, waiting while the line is full; false when the line fails.
    bool write(const char* bytes, qsizetype size) const;
    bool write(const QByteArray& bytes) const { return write(bytes.constData(), bytes.size()); }
    // Throws away what the module wrote, so that its answers never fill the line; reads no
    // longer wait for bytes from then on.
    void drain() const;

private:
    int m_fd;
};

// Fills `bytes` with pseudo-random bytes, the same for the same seed.
void fillWithNoise(QByteArray& bytes, quint32& seed);

// The resident memory of a process, in kilobytes; 0 when it cannot be read.
qint64 residentKb(qint64 pid);
// The user and system time a process has used, in seconds.
double cpuSeconds(qint64 pid);
