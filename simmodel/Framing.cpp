/*
 * Groups bytes read off the bus into frames by the silence after them. add collects bytes and
 * closes the previous frame once a gap has passed before new ones. finishIfIdle closes it from a
 * timer, and completesAt says when to call it.
 */
#include "simmodel/Framing.h"

#include <algorithm>
#include <utility>

namespace framing {

std::chrono::microseconds idleGap(int baudRate)
{
    constexpr int bitsPerCharacter = 10;
    constexpr std::chrono::microseconds floor{3000};
    const long long rate = baudRate > 0 ? baudRate : 9600;
    // Rounded up to whole microseconds: at 9600, 35,000,000 / 9600 gives 3646 µs; at 19200 the
    // 1823 µs is raised to the 3 ms floor.
    const std::chrono::microseconds gap{(35LL * bitsPerCharacter * 1000000 / 10 + rate - 1) / rate};
    return std::max(gap, floor);
}

std::optional<Frame> FrameAssembler::add(const QByteArray& bytes, Clock::time_point at,
                                         int baudRate)
{
    if (bytes.isEmpty())
        return std::nullopt;
    std::optional<Frame> complete;
    if (m_length > 0 && at - m_last >= m_gap)
        complete = take();
    if (m_length == 0)
        m_gap = idleGap(baudRate);
    // Bytes past maxFrameBytes are counted in m_length but not kept.
    const qsizetype room = maxFrameBytes - m_kept.size();
    if (room > 0)
        m_kept.append(bytes.constData(), std::min(room, bytes.size()));
    m_length += bytes.size();
    m_last = at;
    return complete;
}

std::optional<Frame> FrameAssembler::finishIfIdle(Clock::time_point now)
{
    if (m_length == 0 || now - m_last < m_gap)
        return std::nullopt;
    return take();
}

std::optional<Clock::time_point> FrameAssembler::completesAt() const
{
    if (m_length == 0)
        return std::nullopt;
    return m_last + m_gap;
}

Frame FrameAssembler::take()
{
    Frame frame(std::exchange(m_kept, {}), std::exchange(m_length, 0));
    m_kept.reserve(64);
    return frame;
}

} // namespace framing
