#pragma once

#include "link/PseudoTerminal.h"
#include "simmodel/Framing.h"

#include <QObject>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

// The module's side of the bus: a pseudo-terminal whose slave the tool opens. A reader
// thread frames the input by the idle gap as it arrives, so that the framing does not depend
// on how busy the module's own thread is, and hands over whole frames only: a line at full
// speed costs the module's thread nothing until it falls silent.
class BusLine : public QObject
{
    Q_OBJECT
public:
    // Frames waiting for the module's thread; more are counted as lost, so that a module
    // that cannot keep up still uses bounded memory.
    static constexpr std::size_t maxWaitingFrames = 1024;

    explicit BusLine(QObject* parent = nullptr);
    ~BusLine() override;

    bool isOpen() const { return m_pty.isOpen(); }
    QString errorString() const { return m_pty.errorString(); }
    QString devicePath() const { return m_pty.slavePath(); }
    // The rate the tool set for the line, 0 when unknown.
    int lineBaudRate() const { return m_pty.lineBaudRate(); }

    // Starts reading. Frames are reported from the event loop on.
    void start();
    // Stops reading; frames not yet reported are not.
    void stop();
    // One write of the module's answer; false when it could not be put on the line.
    bool write(const QByteArray& bytes) { return m_pty.write(bytes); }

signals:
    void frameReceived(const framing::Frame& frame);
    // Frames that arrived while `maxWaitingFrames` were waiting already.
    void framesLost(qint64 count);

private:
    void readLoop();
    void deliver(framing::Frame frame);
    void takeFrames();

    PseudoTerminal m_pty;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::deque<framing::Frame> m_frames;
    qint64 m_lost = 0;
    bool m_wakePosted = false;
};
