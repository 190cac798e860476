#pragma once

#include "link/PseudoTerminal.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

// A pseudo-terminal standing in for the bus. The tool opens the slave (through a "COM<n>"
// link); the test reads what crossed the tty from the master, with the time each piece
// arrived, and writes the modules' replies into it.
class PtyBus
{
public:
    using Clock = std::chrono::steady_clock;
    struct Piece
    {
        Clock::time_point at;
        QByteArray bytes;
    };

    PtyBus();
    ~PtyBus();
    PtyBus(const PtyBus&) = delete;
    PtyBus& operator=(const PtyBus&) = delete;

    bool isValid() const { return !m_line.slavePath().isEmpty(); }
    QString slavePath() const { return m_line.slavePath(); }
    // Makes `portsFolder`/COM<n> lead to the slave.
    bool linkAs(const QString& portsFolder, int portNumber) const;

    // Bytes the tool wrote, in order, with their arrival times.
    QByteArray received() const;
    std::vector<Piece> pieces() const;
    void clearReceived();
    // Bytes the tool wrote that are still in the line, not yet read by this bus. A tool that
    // sends again meanwhile discards them, as a port discards unsent output before each
    // write: a test in virtual time lets the bus take them first, as real waits would.
    qsizetype unread() const;
    // Waits, handling the test's Qt events, until `count` bytes have arrived.
    bool waitForBytes(qsizetype count, int timeoutMs = 5000) const;

    // Bytes from the "modules" to the tool.
    void reply(const QByteArray& bytes);
    // Pulls the cable: the master side goes away.
    void hangUp();
    // The far end stops taking bytes, as a line held by flow control: a write to it cannot
    // finish until the far end takes bytes again.
    void stopReading() { m_line.holdOutput(true); }
    void resumeReading() { m_line.holdOutput(false); }

private:
    void readLoop();

    PseudoTerminal m_line;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_hangUpAsked{false};
    std::thread m_reader; // reads the master, and is the one to close it
    mutable std::mutex m_mutex;
    bool m_hungUp = false;
    std::vector<Piece> m_pieces;
};
