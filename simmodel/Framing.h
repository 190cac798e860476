#pragma once

#include "simmodel/Timeline.h"

#include <QByteArray>

#include <chrono>
#include <optional>

// A bus without frame markers is framed by silence: the bytes that arrive with no gap longer
// than the idle gap between them form one frame, however many reads they took.
namespace framing {

using Clock = simtime::Clock;

// A module keeps this much of a frame, as a module's receive buffer would: a line that never
// falls silent costs no more memory than a long frame. The tool's longest frame has 55 bytes.
constexpr qsizetype maxFrameBytes = 256;

// One frame off the line: its bytes, or the first maxFrameBytes of them when it was longer.
struct Frame
{
    Frame() = default;
    // A frame kept whole, as a pressed key's frame or a test's.
    Frame(QByteArray whole) : bytes(std::move(whole)), length(bytes.size()) {}
    Frame(QByteArray kept, qint64 total) : bytes(std::move(kept)), length(total) {}

    bool isCut() const { return length > bytes.size(); }

    QByteArray bytes;
    qint64 length = 0; // every byte that arrived, kept or not
};

// 3.5 character times at the line's rate (a character being start bit, 8 data bits and stop
// bit, as the tool sends them), but never below 3 ms, which is as fine as a desktop's timers
// and the tool's own pacing can be trusted. A rate of 0 (unknown) counts as 9600.
std::chrono::microseconds idleGap(int baudRate);

class FrameAssembler
{
public:
    // Bytes read at `at`, with the line at `baudRate`. When they come after a gap, the frame
    // before them is complete and is answered; they then begin the next frame, whose gap
    // follows the rate in force now, for the whole frame.
    std::optional<Frame> add(const QByteArray& bytes, Clock::time_point at, int baudRate);
    // The frame in progress once the gap has passed since its last bytes, at `now`.
    std::optional<Frame> finishIfIdle(Clock::time_point now);
    // When the frame in progress will be complete if nothing more arrives.
    std::optional<Clock::time_point> completesAt() const;
    bool isEmpty() const { return m_length == 0; }

private:
    Frame take();

    QByteArray m_kept;
    qint64 m_length = 0;
    Clock::time_point m_last;
    std::chrono::microseconds m_gap{0};
};

} // namespace framing
