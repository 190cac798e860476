#include "simmodel/Framing.h"

#include <algorithm>
#include <utility>

namespace framing {

std::chrono::microseconds idleGap(int baudRate)
{
    constexpr int bitsPerCharacter = 10;
    constexpr std::chrono::microseconds floor{3000};
    const long long rate = baudRate > 0 ? baudRate : 9600;
    const std::chrono::microseconds gap{(35LL * bitsPerCharacter * 1000000 / 10 + rate - 1) / rate};
    return std::max(gap, floor);
}

std::optional<QByteArray> FrameAssembler::add(const QByteArray& bytes, Clock::time_point at,
                                              std::chrono::microseconds gap)
{
    std::optional<QByteArray> complete;
    if (!m_frame.isEmpty() && at - m_last >= m_gap)
        complete = std::exchange(m_frame, {});
    if (m_frame.isEmpty())
        m_gap = gap; // the rate in force when a frame begins holds for the whole frame
    m_frame += bytes;
    m_last = at;
    return complete;
}

std::optional<QByteArray> FrameAssembler::finishIfIdle(Clock::time_point now)
{
    if (m_frame.isEmpty() || now - m_last < m_gap)
        return std::nullopt;
    return std::exchange(m_frame, {});
}

std::optional<Clock::time_point> FrameAssembler::completesAt() const
{
    if (m_frame.isEmpty())
        return std::nullopt;
    return m_last + m_gap;
}

} // namespace framing
