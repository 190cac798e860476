/*
 * Puts two timelines behind one interface: real time on the steady clock, with each alarm driven
 * by a single-shot precise QTimer, and a virtual timeline whose alarms ring only inside advance().
 * Each virtual alarm adds itself to its timeline's m_alarms when made and removes itself when
 * destroyed. A timeline destroyed first detaches the alarms still listed, so their destructors
 * leave it alone. advance() picks the earliest set alarm due by the end, moves the clock to it and
 * rings it, then searches again, so an alarm set by a ringing alarm is found on the next pass.
 */
#include "simmodel/Timeline.h"

#include <QTimer>

#include <algorithm>

namespace simtime {

namespace {

// A precise timer may still fire a little early; the alarm then waits for the rest.
class RealAlarm final : public Alarm
{
public:
    explicit RealAlarm(std::function<void()> ring) : m_ring(std::move(ring))
    {
        m_timer.setSingleShot(true);
        m_timer.setTimerType(Qt::PreciseTimer);
        // QTimer counts whole milliseconds and may fire before m_due; the handler then re-arms for
        // the rest instead of ringing early.
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            if (Clock::now() < m_due)
                arm();
            else
                m_ring();
        });
    }

    void set(Clock::time_point due) override
    {
        m_due = due;
        arm();
    }
    void cancel() override { m_timer.stop(); }
    bool isSet() const override { return m_timer.isActive(); }

private:
    void arm()
    {
        // Rounded up, so a due time 1.2 ms away waits 2 ms rather than 1; a time already past
        // gives a negative count, clamped to 0 so the timer fires on the next event loop pass.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_due - Clock::now());
        m_timer.start(int(std::max<std::chrono::milliseconds::rep>(0, left.count())));
    }

    std::function<void()> m_ring;
    Clock::time_point m_due;
    QTimer m_timer;
};

class RealTimeline final : public Timeline
{
public:
    Clock::time_point now() const override { return Clock::now(); }
    std::unique_ptr<Alarm> makeAlarm(std::function<void()> ring) override
    {
        return std::make_unique<RealAlarm>(std::move(ring));
    }
};

} // namespace

Timeline& realTime()
{
    static RealTimeline timeline;
    return timeline;
}

class VirtualTimeline::VirtualAlarm final : public Alarm
{
public:
    VirtualAlarm(VirtualTimeline& timeline, std::function<void()> ring)
        : m_timeline(&timeline), m_ring(std::move(ring))
    {
        m_timeline->m_alarms.push_back(this);
    }
    ~VirtualAlarm() override
    {
        if (m_timeline)
            std::erase(m_timeline->m_alarms, this);
    }

    void set(Clock::time_point due) override
    {
        m_due = due;
        m_set = true;
    }
    void cancel() override { m_set = false; }
    bool isSet() const override { return m_set; }

    Clock::time_point due() const { return m_due; }
    void ring()
    {
        // Cleared before the callback runs, so a callback that sets the alarm again keeps its new
        // time.
        m_set = false;
        m_ring();
    }
    void forgetTimeline() { m_timeline = nullptr; }

private:
    VirtualTimeline* m_timeline;
    std::function<void()> m_ring;
    Clock::time_point m_due;
    bool m_set = false;
};

VirtualTimeline::~VirtualTimeline()
{
    // Alarms that outlive the timeline must not erase themselves from a vector that is being
    // destroyed.
    for (VirtualAlarm* alarm : m_alarms)
        alarm->forgetTimeline();
}

std::unique_ptr<Alarm> VirtualTimeline::makeAlarm(std::function<void()> ring)
{
    return std::make_unique<VirtualAlarm>(*this, std::move(ring));
}

void VirtualTimeline::advance(std::chrono::microseconds span)
{
    const Clock::time_point end = m_now + span;
    for (;;) {
        VirtualAlarm* next = nullptr;
        for (VirtualAlarm* alarm : m_alarms) {
            // Only a strictly earlier due time replaces the pick, so among equal times the alarm
            // made first rings first.
            if (alarm->isSet() && alarm->due() <= end && (!next || alarm->due() < next->due()))
                next = alarm;
        }
        if (!next)
            break;
        // The clock never moves back: an alarm set for a time already past rings at the current
        // time, e.g. m_now at 10 ms and due at 5 ms leaves m_now at 10 ms.
        m_now = std::max(m_now, next->due());
        next->ring();
    }
    // Once no alarm is due by the end, the clock lands exactly on the end, even if the last alarm
    // rang earlier.
    m_now = end;
}

} // namespace simtime
