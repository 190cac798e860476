#pragma once

#include "link/PseudoTerminal.h"
#include "simmodel/Framing.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

// The module's side of the bus: a pseudo-terminal whose slave the tool opens. A reader
// thread takes each piece of input with the time it arrived, so that the framing by idle gap
// does not depend on how busy the module's own thread is; that thread assembles the pieces
// into frames.
class BusLine : public QObject
{
    Q_OBJECT
public:
    explicit BusLine(QObject* parent = nullptr);
    ~BusLine() override;

    bool isOpen() const { return m_pty.isOpen(); }
    QString errorString() const { return m_pty.errorString(); }
    QString devicePath() const { return m_pty.slavePath(); }
    // The rate the tool set for the line, 0 when unknown.
    int lineBaudRate() const { return m_pty.lineBaudRate(); }

    // Starts reading. Frames are reported from the event loop on.
    void start();
    // One write of the module's answer; false when it could not be put on the line.
    bool write(const QByteArray& bytes) { return m_pty.write(bytes); }

signals:
    void frameReceived(const QByteArray& frame);

private:
    struct Piece
    {
        QByteArray bytes;
        framing::Clock::time_point at;
    };

    void readLoop();
    void takePieces();
    void finishIdleFrame();
    void armIdleTimer();

    PseudoTerminal m_pty;
    framing::FrameAssembler m_assembler;
    QTimer m_idleTimer;
    std::thread m_reader;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::deque<Piece> m_pieces;
    bool m_wakePosted = false;
};
