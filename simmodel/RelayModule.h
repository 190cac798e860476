#pragma once

#include "common/LearningAreas.h"
#include "simmodel/FrameDecoder.h"
#include "simmodel/Framing.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// A model of one relay module on the bus, built from the frames the tool sends: the learning
// session, the learned table, the relays, the triggers and the state feedback. It has no
// window: everything it does is told as events (the JSON objects of the headless output,
// which the window shows too), and its answers go out through a writer.
class RelayModule : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        int relayCount = learning::relayCount; // 8 or 16: lamps, and state bytes of a scene
        int jogMs = 500;                       // how long a jog keeps its relay on
    };
    struct Slot
    {
        DecodedFrame::Kind kind;
        int relay;     // as in the frame: 1..16, FF for a scene
        int parameter; // as in the frame: 00 off, 01 on, FF for toggle, jog and scene
        QByteArray data;
    };
    using Writer = std::function<bool(const QByteArray&)>;

    // Answers are written this far apart, one write each, so that each stands alone on the bus.
    static constexpr std::chrono::milliseconds answerSpacing{20};

    RelayModule(const Options& options, Writer writer, QObject* parent = nullptr);

    // One frame, as framed by the idle gap.
    void handleFrame(const QByteArray& frame);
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
    void learn(const DecodedFrame& frame, const QByteArray& bytes);
    void trigger(const QByteArray& frame);
    void act(int entry, const Slot& slot);
    void setRelay(int relay, bool on, const QString& cause);
    void startJog(int relay);
    void endJog(int relay);
    void refuse(const QString& reason, const QString& detail, const QByteArray& frame);
    void announceSession();
    void announceTable();
    void sendAnswers();
    QJsonObject describeSlot(int entry, const Slot& slot) const;
    QString relayStates() const;

    Options m_options;
    Writer m_writer;
    framing::Clock::time_point m_origin;
    std::array<std::optional<Slot>, learning::entryCount> m_slots;
    std::vector<bool> m_relays;
    bool m_sessionOpen = false;
    int m_sessionArea = 0;

    struct Jog
    {
        QTimer* timer;
        framing::Clock::time_point since;
    };
    std::vector<Jog> m_jogs;

    struct Answer
    {
        int entry;
        QByteArray bytes;
    };
    std::deque<Answer> m_answers;
    std::optional<framing::Clock::time_point> m_lastAnswer;
    QTimer m_answerTimer;
};
