/*
 * Simulates one relay module from the frames it hears. handleFrame decodes each frame and reports
 * it. It then moves the learning session, stores an entry through learn, or, outside a session,
 * matches the frame against learned triggers, whose entries switch relays through act and
 * setRelay. Relay changes queue feedback answers, which leave with pressed keys through one queue
 * paced by an alarm; a pressed key's frame is then heard again by handleFrame.
 */
#include "simmodel/RelayModule.h"

#include <QJsonArray>

#include <cmath>

namespace {

// Upper-case hex without spaces, the form every event carries bytes in.
QString hex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

} // namespace

// The event clock starts here, with every relay off and no entry learned.
RelayModule::RelayModule(const Options& options, Writer writer, simtime::Timeline& time,
                         QObject* parent)
    : QObject(parent), m_options(options), m_writer(std::move(writer)), m_time(time),
      m_origin(time.now()), m_relays(std::size_t(options.relayCount), false)
{
    // One alarm per relay ends its jog; the relay number is captured so each alarm switches off
    // only its own relay.
    for (int relay = 1; relay <= m_options.relayCount; ++relay)
        m_jogEnds.push_back(m_time.makeAlarm([this, relay] { endJog(relay); }));
    m_nextWrite = m_time.makeAlarm([this] { sendWaitingWrites(); });
}

RelayModule::~RelayModule() = default;

// Milliseconds since construction, rounded to three decimals: 12.34567 ms becomes 12.346. Name and
// time go in last, replacing any a caller passed.
void RelayModule::announce(const QString& name, QJsonObject fields)
{
    fields.insert(QStringLiteral("event"), name);
    const std::chrono::duration<double, std::milli> since = m_time.now() - m_origin;
    fields.insert(QStringLiteral("t"), std::round(since.count() * 1000) / 1000);
    emit event(fields);
}

// Every frame is first reported as a frame event; only then is a cut frame refused or a whole one
// acted on by its type.
void RelayModule::handleFrame(const framing::Frame& heard)
{
    using T = DecodedFrame::Type;
    const QByteArray& frame = heard.bytes;
    // What overflowed the receive buffer is no frame the module knows, whatever it begins with.
    const DecodedFrame d = heard.isCut() ? DecodedFrame{} : decodeFrame(frame);
    QJsonObject seen{{QStringLiteral("hex"), hex(frame)},
                     {QStringLiteral("length"), heard.length},
                     {QStringLiteral("type"), frameTypeName(d.type)}};
    if (d.type == T::Erase || d.type == T::AreaStart || d.type == T::AreaEnd)
        seen.insert(QStringLiteral("area"), d.number);
    if (d.type == T::Entry)
        seen.insert(QStringLiteral("entry"), d.entry);
    announce(QStringLiteral("frame"), seen);
    if (heard.isCut()) {
        refuse(QStringLiteral("too-long"),
               QStringLiteral("a frame of %1 bytes; the module takes at most %2")
                   .arg(heard.length)
                   .arg(framing::maxFrameBytes),
               frame);
        return;
    }

    switch (d.type) {
    case T::NetworkConfig:
        announce(QStringLiteral("netconfig"));
        break;
    case T::SwitchPanel:
        announce(QStringLiteral("panel"));
        break;
    case T::Mode:
        announce(QStringLiteral("mode"), {{QStringLiteral("mode"), d.number}});
        break;
    case T::Address:
        announce(
            QStringLiteral("address"),
            {{QStringLiteral("address"),
              d.address < 0 ? QJsonValue() : QJsonValue(hex(QByteArray(1, char(d.address))))}});
        break;
    // Erasing clears the area's slots whether or not a session is open, then announces the whole
    // table.
    case T::Erase: {
        const learning::Area& area = learning::area(d.number);
        for (int entry = area.firstEntry(); entry <= area.lastEntry(); ++entry)
            m_slots[std::size_t(entry - 1)].reset();
        announce(QStringLiteral("erased"), {{QStringLiteral("area"), d.number}});
        announceTable();
        break;
    }
    // A learning start reopens the session with no area, even while one is already open.
    case T::LearningStart:
        m_sessionOpen = true;
        m_sessionArea = 0;
        announceSession();
        break;
    // An area start while another area is open replaces it without an end.
    case T::AreaStart:
        if (!m_sessionOpen) {
            refuse(QStringLiteral("outside-session"),
                   QStringLiteral("area start %1 outside a learning session").arg(d.number), frame);
            break;
        }
        m_sessionArea = d.number;
        announceSession();
        break;
    case T::AreaEnd:
        // Only the open area can be ended: with area 2 open, an end for area 1 is refused as
        // unexpected, detailed as area end 1 while area 2 is open.
        if (!m_sessionOpen || m_sessionArea != d.number) {
            refuse(m_sessionOpen ? QStringLiteral("unexpected") : QStringLiteral("outside-session"),
                   QStringLiteral("area end %1 while %2")
                       .arg(d.number)
                       .arg(!m_sessionOpen ? QStringLiteral("no learning session is open")
                            : m_sessionArea > 0
                                ? QStringLiteral("area %1 is open").arg(m_sessionArea)
                                : QStringLiteral("no area is open")),
                   frame);
            break;
        }
        m_sessionArea = 0;
        announceSession();
        break;
    case T::LearningEnd:
        if (!m_sessionOpen) {
            refuse(QStringLiteral("outside-session"),
                   QStringLiteral("learning end outside a learning session"), frame);
            break;
        }
        m_sessionOpen = false;
        m_sessionArea = 0;
        announceSession();
        announceTable();
        break;
    case T::Entry:
        learn(d, frame);
        break;
    case T::Other:
        // During a session an unknown frame is refused rather than tried as a trigger; fixed and
        // entry frames never reach trigger.
        if (m_sessionOpen)
            refuse(QStringLiteral("unexpected"),
                   QStringLiteral("not a frame of the learning session"), frame);
        else
            trigger(frame);
        break;
    }
}

// Checks run from the session down to the fields, and the first that fails is the only refusal. A
// frame that passes replaces whatever the entry held.
void RelayModule::learn(const DecodedFrame& d, const QByteArray& frame)
{
    using K = DecodedFrame::Kind;
    const QString what = QStringLiteral("%1 entry %2").arg(entryKindName(d.kind)).arg(d.entry);
    if (!m_sessionOpen) {
        refuse(QStringLiteral("outside-session"),
               what + QStringLiteral(" outside a learning session"), frame);
        return;
    }
    if (m_sessionArea == 0) {
        refuse(QStringLiteral("no-area"), what + QStringLiteral(" before any area start"), frame);
        return;
    }
    if (d.entry < 1 || d.entry > learning::entryCount ||
        learning::areaOfEntry(d.entry) != m_sessionArea) {
        refuse(QStringLiteral("wrong-area"),
               what + QStringLiteral(" is not in area %1").arg(m_sessionArea), frame);
        return;
    }
    const bool feedbackArea = learning::area(m_sessionArea).isFeedback();
    if (feedbackArea != (d.kind == K::Feedback)) {
        refuse(QStringLiteral("wrong-kind"),
               what + QStringLiteral(" does not belong in area %1").arg(m_sessionArea), frame);
        return;
    }
    // Field values no frame of its kind carries.
    QString malformed;
    // Valid relays follow learning::relayCount, not this module's count, so a module with fewer
    // relays still learns entries for the rest; setRelay later ignores them.
    const bool relayValid = d.relay >= 1 && d.relay <= learning::relayCount;
    switch (d.kind) {
    case K::Switch:
    case K::Feedback:
        if (!relayValid || d.parameter > 1)
            malformed = QStringLiteral("relay 1..16 and state 00 or 01");
        break;
    case K::Toggle:
    case K::Jog:
        if (!relayValid || d.parameter != 0xFF)
            malformed = QStringLiteral("relay 1..16 and parameter FF");
        break;
    case K::Scene:
        if (d.relay != 0xFF || d.parameter != 0xFF)
            malformed = QStringLiteral("relay FF and parameter FF");
        break;
    }
    if (!malformed.isEmpty()) {
        refuse(QStringLiteral("malformed"), what + QStringLiteral(" needs ") + malformed, frame);
        return;
    }
    const Slot slot{d.kind, d.relay, d.parameter, d.data};
    m_slots[std::size_t(d.entry - 1)] = slot;
    announce(QStringLiteral("learned"), describeSlot(d.entry, slot));
}

// A scene's data holds one state byte per relay of this module, then its trigger. With 8 relays
// and data of 8 state bytes then 5A 01 01 A5, the trigger is 5A 01 01 A5.
std::optional<QByteArray> RelayModule::triggerOf(const Slot& slot) const
{
    if (slot.kind != DecodedFrame::Kind::Scene)
        return slot.data;
    if (slot.data.size() < m_options.relayCount)
        return std::nullopt;
    return slot.data.mid(m_options.relayCount);
}

void RelayModule::trigger(const QByteArray& frame)
{
    QJsonArray matched;
    // Control entries are those numbered before the feedback area's first entry.
    const int lastControlEntry = learning::area(learning::feedbackArea).firstEntry() - 1;
    for (int entry = 1; entry <= lastControlEntry; ++entry) {
        const std::optional<Slot>& s = m_slots[std::size_t(entry - 1)];
        // A scene too short for its states has no trigger and never matches, which keeps act's
        // state bytes in range. Matches act in entry order.
        if (s && triggerOf(*s) == frame) {
            matched.append(entry);
            act(entry, *s);
        }
    }
    announce(QStringLiteral("trigger"), {{QStringLiteral("hex"), hex(frame)},
                                         {QStringLiteral("entries"), matched},
                                         {QStringLiteral("relays"), relayStates()}});
}

// Switch and toggle cancel a pending jog end so it cannot switch the relay off later; a scene does
// the same for each relay it sets.
void RelayModule::act(int entry, const Slot& slot)
{
    using K = DecodedFrame::Kind;
    const QString cause = QStringLiteral("entry %1").arg(entry);
    switch (slot.kind) {
    case K::Switch:
        cancelJog(slot.relay);
        setRelay(slot.relay, slot.parameter == 1, cause);
        break;
    case K::Toggle:
        cancelJog(slot.relay);
        // relayOn indexes with at(), so a relay beyond this module's count is skipped here rather
        // than read.
        if (slot.relay <= m_options.relayCount)
            setRelay(slot.relay, !relayOn(slot.relay), cause);
        break;
    case K::Jog:
        // Jogging again rearms the alarm, so the relay stays on until jogMs after the last jog.
        setRelay(slot.relay, true, cause);
        if (slot.relay <= m_options.relayCount)
            m_jogEnds[std::size_t(slot.relay - 1)]->set(m_time.now() +
                                                        std::chrono::milliseconds(m_options.jogMs));
        break;
    case K::Scene:
        // One state byte per relay: 01 on, 00 off, anything else (FF) leaves it as it is.
        for (int relay = 1; relay <= m_options.relayCount; ++relay) {
            const auto state = quint8(slot.data.at(relay - 1));
            if (state > 1)
                continue;
            cancelJog(relay);
            setRelay(relay, state == 1, cause);
        }
        break;
    case K::Feedback:
        break;
    }
}

void RelayModule::setRelay(int relay, bool on, const QString& cause)
{
    // Entries may name relays this module does not have; those act on nothing.
    if (relay < 1 || relay > m_options.relayCount || relayOn(relay) == on)
        return;
    m_relays[std::size_t(relay - 1)] = on;
    announce(QStringLiteral("relay"), {{QStringLiteral("relay"), relay},
                                       {QStringLiteral("on"), on},
                                       {QStringLiteral("cause"), cause}});
    // The state feedback: every feedback entry for this relay and its new state, in entry
    // order.
    const learning::Area& feedback = learning::area(learning::feedbackArea);
    // A feedback entry answers with its learned data when its state parameter equals the new
    // state; one with no data sends nothing.
    for (int entry = feedback.firstEntry(); entry <= feedback.lastEntry(); ++entry) {
        const std::optional<Slot>& s = m_slots[std::size_t(entry - 1)];
        if (s && s->relay == relay && s->parameter == (on ? 1 : 0) && !s->data.isEmpty())
            queueWrite({s->data, entry, 0});
    }
}

void RelayModule::cancelJog(int relay)
{
    if (relay >= 1 && relay <= m_options.relayCount)
        m_jogEnds[std::size_t(relay - 1)]->cancel();
}

void RelayModule::endJog(int relay)
{
    setRelay(relay, false, QStringLiteral("jog"));
}

// A pressed key shares the answers' queue, so it waits its turn and is dropped when the queue is
// full.
void RelayModule::press(const QByteArray& frame, int key)
{
    queueWrite({frame, 0, key});
}

void RelayModule::queueWrite(Write write)
{
    // A full queue drops the new write, not an old one; dropped counts every drop since
    // construction.
    if (m_waitingWrites.size() >= maxWaitingWrites) {
        ++m_droppedWrites;
        QJsonObject dropped{{QStringLiteral("hex"), hex(write.bytes)},
                            {QStringLiteral("waiting"), qint64(m_waitingWrites.size())},
                            {QStringLiteral("dropped"), m_droppedWrites}};
        if (write.entry > 0)
            dropped.insert(QStringLiteral("entry"), write.entry);
        if (write.key > 0)
            dropped.insert(QStringLiteral("key"), write.key);
        announce(QStringLiteral("dropped"), dropped);
        return;
    }
    m_waitingWrites.push_back(std::move(write));
    sendWaitingWrites();
}

void RelayModule::sendWaitingWrites()
{
    // A set alarm will call this again, so a write queued meanwhile waits behind it rather than
    // skipping the spacing.
    if (m_waitingWrites.empty() || m_nextWrite->isSet())
        return;
    // The very first write goes out at once; later ones wait until writeSpacing after the previous
    // write.
    if (m_lastWrite && m_time.now() < *m_lastWrite + writeSpacing) {
        m_nextWrite->set(*m_lastWrite + writeSpacing);
        return;
    }
    const Write write = std::move(m_waitingWrites.front());
    m_waitingWrites.pop_front();
    const bool written = m_writer(write.bytes);
    m_lastWrite = m_time.now();
    // Writes with an entry are feedback answers; the rest are pressed frames, which the module
    // then hears itself. Feedback that hearing causes finds the spacing not yet passed, so it goes
    // to the alarm rather than being written inside this call.
    if (write.entry > 0) {
        announce(QStringLiteral("feedback"), {{QStringLiteral("entry"), write.entry},
                                              {QStringLiteral("hex"), hex(write.bytes)},
                                              {QStringLiteral("written"), written}});
    } else {
        QJsonObject pressed{{QStringLiteral("hex"), hex(write.bytes)},
                            {QStringLiteral("written"), written}};
        if (write.key > 0)
            pressed.insert(QStringLiteral("key"), write.key);
        announce(QStringLiteral("pressed"), pressed);
        // The module hears the panel's frame on the bus like any other; its answers queue
        // behind it.
        handleFrame(write.bytes);
    }
    // The nested handleFrame may already have set the alarm; it is set here only when it has not
    // been.
    if (!m_waitingWrites.empty() && !m_nextWrite->isSet())
        m_nextWrite->set(*m_lastWrite + writeSpacing);
}

// Each refusal carries a short reason code, a readable detail and the frame's hex.
void RelayModule::refuse(const QString& reason, const QString& detail, const QByteArray& frame)
{
    announce(QStringLiteral("refused"), {{QStringLiteral("reason"), reason},
                                         {QStringLiteral("detail"), detail},
                                         {QStringLiteral("hex"), hex(frame)}});
}

void RelayModule::announceSession()
{
    announce(
        QStringLiteral("session"),
        {{QStringLiteral("open"), m_sessionOpen},
         {QStringLiteral("area"), m_sessionArea > 0 ? QJsonValue(m_sessionArea) : QJsonValue()}});
}

void RelayModule::announceTable()
{
    QJsonArray entries;
    for (int entry = 1; entry <= learning::entryCount; ++entry) {
        if (const std::optional<Slot>& s = m_slots[std::size_t(entry - 1)])
            entries.append(describeSlot(entry, *s));
    }
    announce(QStringLiteral("table"), {{QStringLiteral("entries"), entries}});
}

QJsonObject RelayModule::describeSlot(int entry, const Slot& slot) const
{
    QJsonObject described{{QStringLiteral("entry"), entry},
                          {QStringLiteral("area"), learning::areaOfEntry(entry)},
                          {QStringLiteral("kind"), entryKindName(slot.kind)},
                          {QStringLiteral("relay"), slot.relay},
                          {QStringLiteral("parameter"), slot.parameter},
                          {QStringLiteral("data"), hex(slot.data)}};
    // Feedback entries get no trigger field; a scene too short for its states gets a null one.
    if (slot.kind != DecodedFrame::Kind::Feedback) {
        const std::optional<QByteArray> t = triggerOf(slot);
        described.insert(QStringLiteral("trigger"), t ? QJsonValue(hex(*t)) : QJsonValue());
    }
    return described;
}

// One digit per relay, relay 1 first: with 8 relays and only relay 1 on, 10000000.
QString RelayModule::relayStates() const
{
    QString states;
    for (bool on : m_relays)
        states += on ? QLatin1Char('1') : QLatin1Char('0');
    return states;
}
