#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

// The time the module lives in: its clock and its alarms (the end of a jog, the spacing of its
// answers). The program runs on real time; the tests run the same model on virtual time that
// passes only when they say so, so that nothing really waits.
namespace simtime {

using Clock = std::chrono::steady_clock;

// A one-shot alarm. It rings once, at its time or later, never earlier.
class Alarm
{
public:
    virtual ~Alarm() = default;
    // Rings at `due`; an alarm set again forgets its earlier time.
    virtual void set(Clock::time_point due) = 0;
    virtual void cancel() = 0;
    virtual bool isSet() const = 0;
};

class Timeline
{
public:
    virtual ~Timeline() = default;
    virtual Clock::time_point now() const = 0;
    // An alarm that calls `ring`; it must not outlive the timeline.
    virtual std::unique_ptr<Alarm> makeAlarm(std::function<void()> ring) = 0;
};

// The steady clock, with alarms rung by the event loop of the thread that makes them.
Timeline& realTime();

// Time that passes only when told.
class VirtualTimeline final : public Timeline
{
public:
    VirtualTimeline() = default;
    ~VirtualTimeline() override;
    VirtualTimeline(const VirtualTimeline&) = delete;
    VirtualTimeline& operator=(const VirtualTimeline&) = delete;

    Clock::time_point now() const override { return m_now; }
    std::unique_ptr<Alarm> makeAlarm(std::function<void()> ring) override;

    // Lets `span` pass: every alarm that falls due on the way rings at its own time, the
    // earliest first, also those set by an alarm that rang.
    void advance(std::chrono::microseconds span);
    // The time since the timeline was made.
    std::chrono::microseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(m_now - start);
    }

private:
    class VirtualAlarm;
    friend class VirtualAlarm;

    // Any fixed point serves; this one reads plainly in a debugger.
    static constexpr Clock::time_point start{std::chrono::hours(1)};
    Clock::time_point m_now = start;
    std::vector<VirtualAlarm*> m_alarms;
};

} // namespace simtime
