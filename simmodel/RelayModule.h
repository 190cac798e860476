#pragma once

#include "common/LearningAreas.h"
#include "simmodel/FrameDecoder.h"
#include "simmodel/Framing.h"
#include "simmodel/Timeline.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A model of one relay module on the bus, built from the frames the tool sends: the learning
// session, the learned table, the relays, the triggers and the state feedback; and the panel
// keys of a simulated panel on the same bus. It has no window: everything it does is told as
// events (the JSON objects of the headless output, which the window shows too), and what it
// puts on the bus goes out through a writer.
class RelayModule : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int relayCount = learning::relayCount; // 8 or 16: lamps, and state bytes of a scene
        int jogMs = 500;                       // how long a jog keeps its relay on
        QList<QByteArray> keys;                // the panel keys' frames, key 1 first
    };
    struct Slot
    {
        DecodedFrame::Kind kind;
        int relay;     // as in the frame: 1..16, FF for a scene
        int parameter; // as in the frame: 00 off, 01 on, FF for toggle, jog and scene
        QByteArray data;
    };
    using Writer = std::function<bool(const QByteArray&)>;

    // What goes on the bus (answers, pressed keys' frames) goes out one write at a time, this
    // far apart, so that each stands alone on the bus and in the tool's receive log, whose
    // lines end after 11 ms of silence.
    static constexpr std::chrono::milliseconds writeSpacing{20};
    // Writes waiting for their turn; more are dropped and counted, so that a flood of
    // triggers neither grows the module nor keeps it answering long after.
    static constexpr std::size_t maxWaitingWrites = 64;

    RelayModule(const Options& options, Writer writer,
                simtime::Timeline& time = simtime::realTime(), QObject* parent = nullptr);
    ~RelayModule() override;

    // One frame heard on the bus, as framed by the idle gap.
    void handleFrame(const framing::Frame& frame);
    // A key of the simulated panel: its frame goes on the bus in its turn, and the module
    // hears it there as any other frame. `key` is its number from 1, or 0 for a frame that
    // is no key's.
    void press(const QByteArray& frame, int key = 0);
    // Reports an event of the program around the module (start-up, ending) in the same stream.
    void announce(const QString& name, QJsonObject fields = {});

    const Options& options() const { return m_options; }
    bool relayOn(int relay) const { return m_relays.at(std::size_t(relay - 1)); }
    const std::optional<Slot>& slot(int entry) const { return m_slots.at(std::size_t(entry - 1)); }
    // The bytes that make a control entry act; none for a scene too short for its states.
    std::optional<QByteArray> triggerOf(const Slot& slot) const;
    bool sessionOpen() const { return m_sessionOpen; }
    int sessionArea() const { return m_sessionArea; } // 0 when no area is selected

signals:
    // Every event, stamped with "event" (its name) and "t" (milliseconds since the start).
    void event(const QJsonObject& event);

private:
    struct Write
    {
        QByteArray bytes;
        int entry; // the feedback entry that answers, or 0 for a pressed key
        int key;   // the pressed key, or 0
    };

    void learn(const DecodedFrame& frame, const QByteArray& bytes);
    void trigger(const QByteArray& frame);
    void act(int entry, const Slot& slot);
    void setRelay(int relay, bool on, const QString& cause);
    void cancelJog(int relay);
    void endJog(int relay);
    void queueWrite(Write write);
    void sendWaitingWrites();
    void refuse(const QString& reason, const QString& detail, const QByteArray& frame);
    void announceSession();
    void announceTable();
    QJsonObject describeSlot(int entry, const Slot& slot) const;
    QString relayStates() const;

    Options m_options;
    Writer m_writer;
    simtime::Timeline& m_time;
    simtime::Clock::time_point m_origin;
    std::array<std::optional<Slot>, learning::entryCount> m_slots;
    std::vector<bool> m_relays;
    bool m_sessionOpen = false;
    int m_sessionArea = 0;

    std::vector<std::unique_ptr<simtime::Alarm>> m_jogEnds; // one per relay

    std::deque<Write> m_waitingWrites;
    std::optional<simtime::Clock::time_point> m_lastWrite;
    std::unique_ptr<simtime::Alarm> m_nextWrite;
    qint64 m_droppedWrites = 0;
};
