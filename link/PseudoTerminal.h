#pragma once

#include <QByteArray>
#include <QString>

// A pseudo-terminal: the slave end behaves like a serial device that a program opens by its
// path, and the master end is where a stand-in for the bus reads what was written to the
// slave and writes the bus's answers. The slave is held open for the whole life of the
// object, so the line stays up while the program on the other side closes and reopens it.
// Pseudo-terminals are a POSIX facility; elsewhere the object reports itself unavailable.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    bool isOpen() const { return m_master >= 0; }
    // Why the pseudo-terminal could not be opened.
    QString errorString() const { return m_error; }
    int masterFd() const { return m_master; }
    QString slavePath() const { return m_slavePath; }

    // Waits at most `timeoutMs` for bytes written to the slave and answers what has arrived
    // (up to 4096 bytes); empty when nothing came in time. Safe to call from one thread while
    // another writes.
    QByteArray read(int timeoutMs) const;
    // Bytes the program wrote on the slave side that no read has taken yet. A program that
    // discards its unsent output (as a port does before each write) discards these too, since
    // for a pseudo-terminal they still count as the slave's output.
    qsizetype unread() const;
    // Puts bytes in front of the program on the slave side, as if they came from the bus.
    // Never blocks: false when the line's buffer is full (nobody reads the slave) or on error.
    bool write(const QByteArray& bytes) const;
    // The baud rate the program on the slave side set for the line; 0 when it cannot be told
    // (a rate that is not one of the standard ones).
    int lineBaudRate() const;

    // The far end goes away, as when the cable is pulled: the line hangs up for the program on
    // the slave side. Not to be called while another thread reads or writes.
    void hangUp();
    // Holds what the program writes on the line, as flow control from the far end would: a
    // write cannot finish until the line is released again.
    void holdOutput(bool hold);

private:
    int m_master = -1;
    int m_slaveKeeper = -1;
    QString m_slavePath;
    QString m_error;
};
