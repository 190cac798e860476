#pragma once

#include <QByteArray>

#include <chrono>
#include <optional>

// A bus without frame markers is framed by silence: the bytes that arrive with no gap longer
// than the idle gap between them form one frame, however many reads they took.
namespace framing {

using Clock = std::chrono::steady_clock;

// 3.5 character times at the line's rate (a character being start bit, 8 data bits and stop
// bit, as the tool sends them), but never below 3 ms, which is as fine as a desktop's timers
// and the tool's own pacing can be trusted. A rate of 0 (unknown) counts as 9600.
std::chrono::microseconds idleGap(int baudRate);

class FrameAssembler
{
public:
    // Bytes read at `at`. When they come after a gap, the frame before them is complete and
    // is answered; they then begin the next frame.
    std::optional<QByteArray> add(const QByteArray& bytes, Clock::time_point at,
                                  std::chrono::microseconds gap);
    // The frame in progress once the gap has passed since its last bytes, at `now`.
    std::optional<QByteArray> finishIfIdle(Clock::time_point now);
    // When the frame in progress will be complete if nothing more arrives.
    std::optional<Clock::time_point> completesAt() const;

private:
    QByteArray m_frame;
    Clock::time_point m_last;
    std::chrono::microseconds m_gap{0};
};

} // namespace framing
