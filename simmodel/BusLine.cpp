/*
 * Reads the pseudo-terminal on a thread of its own and hands complete frames to the event loop.
 * readLoop reads in short slices and feeds the bytes to a FrameAssembler; each completed frame
 * goes to deliver, which queues it under m_mutex and posts one takeFrames call unless one is
 * already pending. takeFrames runs on the object's thread, takes the whole queue in one swap,
 * emits each frame and then any lost count. stop sets the flag that both loops check and joins the
 * reader.
 */
#include "simmodel/BusLine.h"

#include <QMetaObject>

#include <algorithm>

namespace {

// How long the reader waits for bytes before it looks whether it should stop.
constexpr std::chrono::milliseconds readSlice{50};

} // namespace

BusLine::BusLine(QObject* parent) : QObject(parent) {}

BusLine::~BusLine()
{
    stop();
}

void BusLine::start()
{
    if (m_pty.isOpen() && !m_reader.joinable())
        m_reader = std::thread([this] { readLoop(); });
}

void BusLine::stop()
{
    m_stop = true;
    if (m_reader.joinable())
        m_reader.join();
}

void BusLine::readLoop()
{
    framing::FrameAssembler assembler;
    while (!m_stop) {
        std::chrono::milliseconds wait = readSlice;
        // While a frame is pending, the read waits only until its idle gap ends: with the end due
        // in 2.3 ms, ceil gives 3 ms, and the result is kept within 0 to 50 ms.
        if (const std::optional<framing::Clock::time_point> due = assembler.completesAt())
            wait = std::clamp(
                std::chrono::ceil<std::chrono::milliseconds>(*due - framing::Clock::now()),
                std::chrono::milliseconds(0), readSlice);
        const QByteArray bytes = m_pty.read(int(wait.count()));
        const framing::Clock::time_point at = framing::Clock::now();
        std::optional<framing::Frame> frame;
        if (!bytes.isEmpty())
            frame = assembler.add(bytes, at, m_pty.lineBaudRate());
        else
            frame = assembler.finishIfIdle(at);
        if (frame)
            deliver(std::move(*frame));
    }
}

void BusLine::deliver(framing::Frame frame)
{
    std::lock_guard lock(m_mutex);
    if (m_frames.size() >= maxWaitingFrames)
        ++m_lost;
    else
        m_frames.push_back(std::move(frame));
    if (!m_wakePosted) {
        m_wakePosted = true;
        QMetaObject::invokeMethod(this, &BusLine::takeFrames, Qt::QueuedConnection);
    }
}

void BusLine::takeFrames()
{
    std::deque<framing::Frame> frames;
    qint64 lost = 0;
    {
        std::lock_guard lock(m_mutex);
        frames.swap(m_frames);
        lost = std::exchange(m_lost, 0);
        // The flag is cleared under the lock, so a frame delivered after the swap posts a fresh
        // takeFrames call.
        m_wakePosted = false;
    }
    for (const framing::Frame& frame : frames) {
        if (m_stop)
            return;
        emit frameReceived(frame);
    }
    if (lost > 0)
        emit framesLost(lost);
}
