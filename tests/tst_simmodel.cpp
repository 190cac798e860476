// The simulated relay module's model in virtual time: frames in, events and writes out. Every
// frame is written here as the bytes a module expects, never taken from the code under test.
#include "simmodel/DeviceLink.h"
#include "simmodel/EventText.h"
#include "simmodel/Framing.h"
#include "simmodel/PanelKeys.h"
#include "simmodel/RelayModule.h"
#include "simmodel/Timeline.h"
#include "simmodel/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <set>

using namespace std::chrono_literals;

namespace {

// Upper case with no separators, the form in which events carry "hex" and in which the write log
// and trigger lines are compared.
QString hexOf(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// Spaced hex as written in the tables; blanks are for the reader only.
QByteArray bytesOf(const QString& spacedHex)
{
    // Blanks are removed before QByteArray::fromHex, so "FD 66" and "FD66" give the same bytes.
    QString digits = spacedHex;
    digits.remove(u' ');
    return QByteArray::fromHex(digits.toLatin1());
}

// Turns any event value into comparable text. JSON null becomes "null", a number goes through
// QString::number (83 becomes "83"), a bool becomes "true"/"false", and anything else uses
// toString(). A key that is absent therefore gives an empty string, not "null".
QString str(const QJsonObject& e, const char* key)
{
    const QJsonValue v = e.value(QLatin1String(key));
    if (v.isNull())
        return QStringLiteral("null");
    if (v.isDouble())
        return QString::number(v.toDouble());
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

// One event as a short line, so that a table of expected events reads plainly and a
// difference shows at once. Times ("at") are milliseconds of virtual time.
QString render(const QJsonObject& e)
{
    // Only relay, feedback and pressed events end with " at t", so timing shows up only where the
    // tables check it.
    const QString name = str(e, "event");
    const QString at = QStringLiteral(" at ") + str(e, "t");
    // A frame line adds "area" and "entry" only when the event has them, as in "frame entry entry
    // 83".
    if (name == QLatin1String("frame")) {
        QString line = QStringLiteral("frame ") + str(e, "type");
        if (e.contains(QStringLiteral("area")))
            line += QStringLiteral(" area ") + str(e, "area");
        if (e.contains(QStringLiteral("entry")))
            line += QStringLiteral(" entry ") + str(e, "entry");
        return line;
    }
    // An open session with a JSON-null area renders as "session open area null", which is how the
    // tables spell "no area chosen yet".
    if (name == QLatin1String("session"))
        return e.value(QStringLiteral("open")).toBool()
                   ? QStringLiteral("session open area ") + str(e, "area")
                   : QStringLiteral("session closed");
    if (name == QLatin1String("learned"))
        return QStringLiteral("learned %1 %2 %3 %4 %5")
            .arg(str(e, "entry"), str(e, "kind"), str(e, "relay"), str(e, "parameter"),
                 str(e, "data"));
    // The "detail" key is left out of the line on purpose, so a rewording of it does not break the
    // tables.
    if (name == QLatin1String("refused"))
        return QStringLiteral("refused %1 %2").arg(str(e, "reason"), str(e, "hex"));
    // Entry numbers are joined with blanks. An empty table still renders as "table " with the
    // trailing blank that the tables expect.
    if (name == QLatin1String("table")) {
        QStringList entries;
        for (const QJsonValue& v : e.value(QStringLiteral("entries")).toArray())
            entries.append(str(v.toObject(), "entry"));
        return QStringLiteral("table ") + entries.join(u' ');
    }
    if (name == QLatin1String("relay"))
        return QStringLiteral("relay %1 %2 %3")
                   .arg(str(e, "relay"),
                        e.value(QStringLiteral("on")).toBool() ? QStringLiteral("on")
                                                               : QStringLiteral("off"),
                        str(e, "cause")) +
               at;
    // Unlike the table event, a trigger's entries are bare numbers. An empty list prints as
    // "none", and "relays" is the on/off string for all relays after the frame.
    if (name == QLatin1String("trigger")) {
        QStringList entries;
        for (const QJsonValue& v : e.value(QStringLiteral("entries")).toArray())
            entries.append(QString::number(v.toInt()));
        return QStringLiteral("trigger %1 -> %2 relays %3")
            .arg(str(e, "hex"), entries.isEmpty() ? QStringLiteral("none") : entries.join(u' '),
                 str(e, "relays"));
    }
    // " unwritten" is added only when "written" is false, so a line with no suffix means the write
    // callback accepted the bytes.
    if (name == QLatin1String("feedback"))
        return QStringLiteral("feedback %1 %2").arg(str(e, "entry"), str(e, "hex")) + at +
               (e.value(QStringLiteral("written")).toBool() ? QString()
                                                            : QStringLiteral(" unwritten"));
    // A press made by frame and not by key has no "key" member and prints "-".
    if (name == QLatin1String("pressed"))
        return QStringLiteral("pressed %1 key %2")
                   .arg(str(e, "hex"),
                        e.contains(QStringLiteral("key")) ? str(e, "key") : QStringLiteral("-")) +
               at;
    // A dropped answer names its feedback entry when it has one, or else its key. "waiting" is the
    // queue length and "dropped" the running total.
    if (name == QLatin1String("dropped"))
        return QStringLiteral("dropped %1 %2 waiting %3 total %4")
            .arg(e.contains(QStringLiteral("entry")) ? QStringLiteral("entry ") + str(e, "entry")
                                                     : QStringLiteral("key ") + str(e, "key"),
                 str(e, "hex"), str(e, "waiting"), str(e, "dropped"));
    if (name == QLatin1String("erased"))
        return QStringLiteral("erased ") + str(e, "area");
    if (name == QLatin1String("mode"))
        return QStringLiteral("mode ") + str(e, "mode");
    if (name == QLatin1String("address"))
        return QStringLiteral("address ") + str(e, "address");
    // Events without a special format render as their bare name, such as "netconfig" and "panel".
    return name;
}

// The keys a technician's panel would have; deliberately not the module's defaults, so that
// a press is seen to use the keys it was given.
const QList<QByteArray> testKeys{QByteArray::fromHex("A1B1"), QByteArray::fromHex("A2B2")};

// A module in virtual time, with the bytes it writes recorded as "hex at t".
struct Rig
{
    // The write callback stamps each write with elapsed().count() / 1000, shown with no padding. A
    // count of 20000 prints "at 20", and the tables are in milliseconds.
    explicit Rig(int relays = 16, int jogMs = 500)
        : module(
              {relays, jogMs, testKeys},
              [this](const QByteArray& bytes) {
                  writes.append(hexOf(bytes) + QStringLiteral(" at ") +
                                QString::number(double(time.elapsed().count()) / 1000));
                  // The module learns from this value whether the line took the bytes. The
                  // "unwritable" step makes it false while the write is still logged.
                  return writable;
              },
              time)
    {
        // Events are appended as they are emitted, so take() right after run() sees everything
        // that run caused.
        QObject::connect(&module, &RelayModule::event, &module,
                         [this](const QJsonObject& e) { events.append(e); });
    }

    // Steps: "wait N" (milliseconds pass), "key N" (panel key N pressed), "panel HEX" (a frame
    // pressed as no key's), "unwritable"/"writable" (the line's buffer full or not), or the
    // hex of a frame heard on the bus.
    void run(const QStringList& steps)
    {
        for (const QString& step : steps) {
            // The prefixes are checked before the final branch, so any step that is not a command
            // is parsed as frame hex. "key N" presses testKeys[N-1] as key N, and "panel HEX"
            // presses the bytes with key number 0. Only "wait" moves virtual time, so all the
            // other steps in a row happen at the same instant.
            if (step.startsWith(QLatin1String("wait ")))
                time.advance(std::chrono::milliseconds(step.mid(5).toInt()));
            else if (step.startsWith(QLatin1String("key ")))
                module.press(testKeys.at(step.mid(4).toInt() - 1), step.mid(4).toInt());
            else if (step.startsWith(QLatin1String("panel ")))
                module.press(bytesOf(step.mid(6)), 0);
            else if (step == QLatin1String("unwritable") || step == QLatin1String("writable"))
                writable = step == QLatin1String("writable");
            else
                module.handleFrame(bytesOf(step));
        }
    }

    // The events since the last call, without the frame events unless asked for.
    QStringList take(bool withFrames = false)
    {
        // Frame events are skipped unless asked for, so most tables list only the module's
        // reactions.
        QStringList lines;
        for (const QJsonObject& e : std::as_const(events))
            if (withFrames || str(e, "event") != QLatin1String("frame"))
                lines.append(render(e));
        // Clearing makes each call return only the events since the previous one. Sessions taken
        // before a run do not leak into its expected list.
        events.clear();
        return lines;
    }

    // Declared before module, so the timeline exists when the module is built with a reference to
    // it.
    simtime::VirtualTimeline time;
    QList<QJsonObject> events;
    QStringList writes;
    bool writable = true;
    // Must stay the last member. It is constructed after time, events, writes and writable, which
    // its callback and connection use.
    RelayModule module;
};

// The frames of a learning session around some entry frames.
QStringList session(int area, const QStringList& entries)
{
    // Learning start, area start "A<area>", the entries, area end "B<area>", and learning end, in
    // the order a module expects them.
    return QStringList{QStringLiteral("FD 66 66 66 66 AA AA AA DF"),
                       QStringLiteral("FD 66 66 66 66 AA AB A%1 DF").arg(area)} +
           entries +
           QStringList{QStringLiteral("FD 66 66 66 66 AA AB B%1 DF").arg(area),
                       QStringLiteral("FD 66 66 66 66 AA AA BB DF")};
}

// The events of a session around the given ones.
QStringList sessionEvents(int area, const QStringList& between, const QString& table)
{
    // Matches session(): learning start opens with area null, the area start sets the area, the
    // area end sets null again, and learning end closes the session and reports the whole table.
    return QStringList{QStringLiteral("session open area null"),
                       QStringLiteral("session open area %1").arg(area)} +
           between +
           QStringList{QStringLiteral("session open area null"), QStringLiteral("session closed"),
                       QStringLiteral("table ") + table};
}

QString ones(const QString& pattern, int relays)
{
    // Pads on the right with '0' to the relay count: ones("01", 16) is "0100000000000000", relay 2
    // on and the rest off.
    return pattern.leftJustified(relays, u'0');
}

} // namespace

class SimModelTest : public QObject
{
    Q_OBJECT
private slots:
    void fixedFramesAreKnownByEveryByte_data();
    void fixedFramesAreKnownByEveryByte();
    void learning_data();
    void learning();
    void triggers_data();
    void triggers();
    void feedbackAndPresses_data();
    void feedbackAndPresses();
    void answersOverTheBoundAreDropped();
    void eventsCarryTheDocumentedKeys();
    void idleGapFollowsTheRate_data();
    void idleGapFollowsTheRate();
    void framing_data();
    void framing();
    void logLines_data();
    void logLines();
    void keyFramesOnButtonsAreCut();
    void keysAndPressLines_data();
    void keysAndPressLines();
    void windowPlacement_data();
    void windowPlacement();
    void cascadeIndexFromTheLink_data();
    void cascadeIndexFromTheLink();
    void deviceLink_data();
    void deviceLink();
    void aLinkSomeoneReplacedStays();
};

void SimModelTest::fixedFramesAreKnownByEveryByte_data()
{
    QTest::addColumn<QString>("frame");
    QTest::addColumn<QStringList>("events");
    const auto row = [](const char* name, const char* frame, QStringList events) {
        QTest::newRow(name) << QString::fromLatin1(frame) << events;
    };
    // Each fixed frame yields its typed frame event and one reaction. The test also demands that
    // none of them writes anything.
    row("network setup", "FD 66 66 66 66 FF 00 FF DF", {"frame network-config", "netconfig"});
    row("panel", "FD 66 66 66 66 FF 01 FF DF", {"frame panel", "panel"});
    row("mode 0", "FD 66 66 66 67 AA C9 C0 DF", {"frame mode", "mode 0"});
    row("mode 1", "FD 66 66 66 67 AA C9 C1 DF", {"frame mode", "mode 1"});
    row("mode 2", "FD 66 66 66 67 AA C9 C2 DF", {"frame mode", "mode 2"});
    row("address 00", "FD 66 66 66 88 DD FF 00 CF", {"frame address", "address 00"});
    row("address 7B", "FD 66 66 66 88 DD FF 7B CF", {"frame address", "address 7B"});
    row("address FE", "FD 66 66 66 88 DD FF FE CF", {"frame address", "address FE"});
    // The address frame with its address byte missing is still an address frame, with the address
    // null.
    row("address none", "FD 66 66 66 88 DD FF CF", {"frame address", "address null"});
    // Erasing is accepted outside a session and reports an empty table, "table ". Area start and
    // area end outside a session are refused.
    for (int area = 1; area <= 3; ++area) {
        const QByteArray n = QByteArray::number(area);
        QTest::addRow("erase %d", area)
            << QStringLiteral("FD 66 66 66 66 AA BB F%1 DF").arg(area)
            << QStringList{"frame erase area " + n, "erased " + n, "table "};
        QTest::addRow("area start %d", area)
            << QStringLiteral("FD 66 66 66 66 AA AB A%1 DF").arg(area)
            << QStringList{"frame area-start area " + n,
                           QStringLiteral("refused outside-session FD66666666AAABA%1DF").arg(area)};
        QTest::addRow("area end %d", area)
            << QStringLiteral("FD 66 66 66 66 AA AB B%1 DF").arg(area)
            << QStringList{"frame area-end area " + n,
                           QStringLiteral("refused outside-session FD66666666AAABB%1DF").arg(area)};
    }
    row("learning start", "FD 66 66 66 66 AA AA AA DF",
        {"frame learning-start", "session open area null"});
    row("learning end", "FD 66 66 66 66 AA AA BB DF",
        {"frame learning-end", "refused outside-session FD66666666AAAABBDF"});
    // In entry frames the sixth byte is the entry number: 0x01 is entry 1 and 0x53 is entry 83.
    // Outside a session the entry is refused, not learned.
    row("entry", "FD DF 1D 01 00 01 01 02",
        {"frame entry entry 1", "refused outside-session FDDF1D0100010102"});
    row("entry without data", "FD DF 5D 10 01 53",
        {"frame entry entry 83", "refused outside-session FDDF5D100153"});

    // One byte off, one too many or too few: a trigger like any other frame.
    const char* nearMisses[] = {
        "FD 66 66 66 66 FF 00 FF DE", "FD 66 66 66 66 FF 02 FF DF",
        "FC 66 66 66 66 FF 01 FF DF", "FD 66 66 66 67 AA C9 C3 DF",
        "FD 66 66 66 66 AA C9 C1 DF", "FD 66 66 66 67 AA C9 C1 DF 00",
        "FD 66 66 66 88 DD FF 01 DF", "FD 66 66 66 88 DD FF 01 02 CF",
        "FD 66 66 66 66 AA BB F4 DF", "FD 66 66 66 66 AA BB F0 DF",
        "FD 66 66 66 66 AA AB A4 DF", "FD 66 66 66 66 AA AB B0 DF",
        "FD 66 66 66 66 AA AA AB DF", "FD 66 66 66 66 AA AA BA DF",
        "66 66 66 66 AA AA AA DF",    "FD DF 6D 01 00 01 02",
        "FD DF 0D 01 00 01 02",       "FD DF 1D 01 00",
        "FD DE 1D 01 00 01 02",
    };
    // With nothing learned, every near miss is just a trigger that matches no entry, and all 16
    // relays stay off.
    for (const char* frame : nearMisses)
        QTest::newRow(frame) << QString::fromLatin1(frame)
                             << QStringList{"frame other",
                                            "trigger " +
                                                hexOf(bytesOf(QString::fromLatin1(frame))) +
                                                " -> none relays 0000000000000000"};
}

void SimModelTest::fixedFramesAreKnownByEveryByte()
{
    QFETCH(QString, frame);
    QFETCH(QStringList, events);
    Rig rig;
    // The frame is passed as a step, so it goes through bytesOf like the rows' hex.
    rig.run({frame});
    QCOMPARE(rig.take(true), events);
    QCOMPARE(rig.writes, QStringList());
}

void SimModelTest::learning_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("events");

    // The third byte picks the kind (1D switch, 2D toggle, 3D jog, 4D scene). The fourth byte is
    // the relay, the fifth the parameter, the sixth the entry number, and the rest the data. "FD
    // DF 1D 06 01 29" has no data, hence the trailing blank in "learned 41 switch 6 1 ".
    QTest::newRow("every kind in area 1")
        << session(1, {"FD DF 1D 01 00 01 01 02", "FD DF 1D 10 01 02 A1", "FD DF 2D 02 FF 03 B2",
                       "FD DF 3D 03 FF 04 C3", "FD DF 4D FF FF 05 01 00 FF FF FF FF FF FF D5",
                       "FD DF 1D 06 01 29", "FD DF 3D 08 FF 29 55"})
        << sessionEvents(1,
                         {"learned 1 switch 1 0 0102", "learned 2 switch 16 1 A1",
                          "learned 3 toggle 2 255 B2", "learned 4 jog 3 255 C3",
                          "learned 5 scene 255 255 0100FFFFFFFFFFFFD5", "learned 41 switch 6 1 ",
                          "learned 41 jog 8 255 55"},
                         "1 2 3 4 5 41");
    // Area 2 spans entries 42 (0x2A) to 82 (0x52), and area 1 ended at 41 (0x29).
    QTest::newRow("area 2 from its first entry to its last")
        << session(2, {"FD DF 2D 0A FF 2A AB", "FD DF 4D FF FF 52 01 02"})
        << sessionEvents(2, {"learned 42 toggle 10 255 AB", "learned 82 scene 255 255 0102"},
                         "42 82");
    // Area 3 holds feedback entries 83 (0x53) to 123 (0x7B), with kind byte 5D.
    QTest::newRow("the feedback area")
        << session(3, {"FD DF 5D 10 01 53 AA BB", "FD DF 5D 01 00 7B CC"})
        << sessionEvents(3, {"learned 83 feedback 16 1 AABB", "learned 123 feedback 1 0 CC"},
                         "83 123");
    // The second session rewrites entry 1 and adds entry 3, but entry 2 is not sent and is kept.
    // The table grows from "1 2" to "1 2 3".
    QTest::newRow("entries not sent keep their slots")
        << session(1, {"FD DF 1D 01 01 01 11", "FD DF 1D 02 00 02 22"}) +
               session(1, {"FD DF 1D 01 01 01 33", "FD DF 2D 03 FF 03 44"})
        << sessionEvents(1, {"learned 1 switch 1 1 11", "learned 2 switch 2 0 22"}, "1 2") +
               sessionEvents(1, {"learned 1 switch 1 1 33", "learned 3 toggle 3 255 44"}, "1 2 3");
    // An empty session still opens and closes, but the table keeps entry 1.
    QTest::newRow("a cancelled write changes nothing")
        << session(1, {"FD DF 1D 01 01 01 11"}) + session(1, {})
        << sessionEvents(1, {"learned 1 switch 1 1 11"}, "1") + sessionEvents(1, {}, "1");
    // Erasing area 2 removes entry 42 only, so "1 42 83" becomes "1 83".
    QTest::newRow("erase empties its area only")
        << session(1, {"FD DF 1D 01 01 01 11"}) + session(2, {"FD DF 1D 01 01 2A 22"}) +
               session(3, {"FD DF 5D 01 01 53 33"}) + QStringList{"FD 66 66 66 66 AA BB F2 DF"}
        << sessionEvents(1, {"learned 1 switch 1 1 11"}, "1") +
               sessionEvents(2, {"learned 42 switch 1 1 22"}, "1 42") +
               sessionEvents(3, {"learned 83 feedback 1 1 33"}, "1 42 83") +
               QStringList{"erased 2", "table 1 83"};

    // Every reason for a refusal; the entry is stored nowhere.
    const auto refusedInArea = [](int area, const QString& frame, const QString& reason) {
        QTest::addRow("%s: %s", qPrintable(reason), qPrintable(frame))
            << session(area, {frame})
            << sessionEvents(area, {"refused " + reason + " " + hexOf(bytesOf(frame))}, {});
    };
    QTest::newRow("outside-session: entry")
        << QStringList{"FD DF 1D 01 01 01 11"}
        << QStringList{"refused outside-session FDDF1D01010111"};
    QTest::newRow("outside-session: learning end after the session")
        << session(1, {}) + QStringList{"FD 66 66 66 66 AA AA BB DF"}
        << sessionEvents(1, {}, {}) + QStringList{"refused outside-session FD66666666AAAABBDF"};
    // An entry after learning start but before any area start is refused with the reason no-area.
    QTest::newRow("no-area") << QStringList{"FD 66 66 66 66 AA AA AA DF", "FD DF 1D 01 01 01 11",
                                            "FD 66 66 66 66 AA AA BB DF"}
                             << QStringList{"session open area null",
                                            "refused no-area FDDF1D01010111", "session closed",
                                            "table "};
    // wrong-area rows use entry numbers just outside the open area: 42 in area 1, 41 in area 2, 82
    // in area 3, and also 0 and 124.
    refusedInArea(1, QStringLiteral("FD DF 1D 01 01 2A 11"), QStringLiteral("wrong-area"));
    refusedInArea(2, QStringLiteral("FD DF 1D 01 01 29 11"), QStringLiteral("wrong-area"));
    refusedInArea(3, QStringLiteral("FD DF 5D 01 01 52 11"), QStringLiteral("wrong-area"));
    refusedInArea(1, QStringLiteral("FD DF 1D 01 01 00 11"), QStringLiteral("wrong-area"));
    refusedInArea(3, QStringLiteral("FD DF 5D 01 01 7C 11"), QStringLiteral("wrong-area"));
    // wrong-kind: a feedback entry (5D) in area 1, or a switch or scene entry in the feedback area
    // 3.
    refusedInArea(1, QStringLiteral("FD DF 5D 01 01 01 11"), QStringLiteral("wrong-kind"));
    refusedInArea(3, QStringLiteral("FD DF 1D 01 01 53 11"), QStringLiteral("wrong-kind"));
    refusedInArea(3, QStringLiteral("FD DF 4D FF FF 53 11"), QStringLiteral("wrong-kind"));
    // malformed rows, judged on this 16-relay rig. Relay 00 or 0x11 (17); switch parameter 02;
    // toggle parameter 00 where FF is used. Jog relay 00; scene relay or parameter other than FF;
    // feedback parameter FF.
    refusedInArea(1, QStringLiteral("FD DF 1D 00 01 01 11"), QStringLiteral("malformed"));
    refusedInArea(1, QStringLiteral("FD DF 1D 11 01 01 11"), QStringLiteral("malformed"));
    refusedInArea(1, QStringLiteral("FD DF 1D 01 02 01 11"), QStringLiteral("malformed"));
    refusedInArea(1, QStringLiteral("FD DF 2D 01 00 01 11"), QStringLiteral("malformed"));
    refusedInArea(1, QStringLiteral("FD DF 3D 00 FF 01 11"), QStringLiteral("malformed"));
    refusedInArea(1, QStringLiteral("FD DF 4D 01 FF 01 11"), QStringLiteral("malformed"));
    refusedInArea(1, QStringLiteral("FD DF 4D FF 00 01 11"), QStringLiteral("malformed"));
    refusedInArea(3, QStringLiteral("FD DF 5D 01 FF 53 11"), QStringLiteral("malformed"));
    // unexpected: a frame that is not an entry, or the area end of area 2 while area 1 is open.
    refusedInArea(1, QStringLiteral("5A 01 01 A5"), QStringLiteral("unexpected"));
    refusedInArea(1, QStringLiteral("FD 66 66 66 66 AA AB B2 DF"), QStringLiteral("unexpected"));
    // 6 + 294 = 300 bytes. The refused event's hex holds 512 digits, which is 256 bytes.
    const QString tooLong =
        QStringLiteral("FD DF 1D 01 01 01") + QStringLiteral(" 00").repeated(294);
    QTest::newRow("too-long, cut to 256 bytes")
        << session(1, {tooLong})
        << sessionEvents(1, {"refused too-long " + hexOf(bytesOf(tooLong)).left(512)}, {});
}

void SimModelTest::learning()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, events);
    Rig rig;
    // Long frames come cut, as the line delivers them.
    for (const QString& frame : frames) {
        const QByteArray bytes = bytesOf(frame);
        // Frames are passed as their first 256 bytes along with their full length, the same shape
        // FrameAssembler gives a cut frame.
        rig.module.handleFrame(framing::Frame(bytes.left(256), bytes.size()));
    }
    QCOMPARE(rig.take(), events);
    for (const QJsonObject& e : std::as_const(rig.events))
        if (str(e, "event") == QLatin1String("refused"))
            QVERIFY(!str(e, "detail").isEmpty());
    // Learning never writes to the line, whether accepted or refused.
    QCOMPARE(rig.writes, QStringList());
}

void SimModelTest::triggers_data()
{
    QTest::addColumn<int>("relays");
    QTest::addColumn<QStringList>("entries"); // learned in area 1, in this order
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");

    // Entry 1 switches relay 1 on when it hears 11, entry 2 switches it off on 12, and entry 3
    // toggles relay 2 on 13.
    const QStringList switches{"FD DF 1D 01 01 01 11", "FD DF 1D 01 00 02 12",
                               "FD DF 2D 02 FF 03 13"};
    // The second "11" finds relay 1 already on. It gives no relay event, only the trigger line
    // showing the unchanged relays.
    QTest::newRow("switch on, again, off; toggle twice")
        << 16 << switches << QStringList{"11", "11", "12", "13", "13"}
        << QStringList{"relay 1 on entry 1 at 0",
                       "trigger 11 -> 1 relays " + ones("1", 16),
                       "trigger 11 -> 1 relays " + ones("1", 16),
                       "relay 1 off entry 2 at 0",
                       "trigger 12 -> 2 relays " + ones("", 16),
                       "relay 2 on entry 3 at 0",
                       "trigger 13 -> 3 relays " + ones("01", 16),
                       "relay 2 off entry 3 at 0",
                       "trigger 13 -> 3 relays " + ones("", 16)};
    // The entry's trigger is "11 22", so only a frame of exactly those bytes acts. Prefixes,
    // longer frames and other bytes match nothing.
    QTest::newRow("frames that are not the trigger")
        << 16 << QStringList{"FD DF 1D 01 01 01 11 22"}
        << QStringList{"11", "11 22 33", "22", "FD DF", "11 22"}
        << QStringList{"trigger 11 -> none relays " + ones("", 16),
                       "trigger 112233 -> none relays " + ones("", 16),
                       "trigger 22 -> none relays " + ones("", 16),
                       "trigger FDDF -> none relays " + ones("", 16),
                       "relay 1 on entry 1 at 0",
                       "trigger 1122 -> 1 relays " + ones("1", 16)};
    // This rig's jog time is 300 ms, so the off comes after 299 + 1 ms, with the cause "jog".
    QTest::newRow("jog: on for its time, then off")
        << 16 << QStringList{"FD DF 3D 03 FF 04 14"} << QStringList{"14", "wait 299", "wait 1"}
        << QStringList{"relay 3 on entry 4 at 0", "trigger 14 -> 4 relays " + ones("001", 16),
                       "relay 3 off jog at 300"};
    // Pressing again at 200 restarts the 300 ms, so the off moves from 300 to 500.
    QTest::newRow("jog: pressed again, its time starts again")
        << 16 << QStringList{"FD DF 3D 03 FF 04 14"}
        << QStringList{"14", "wait 200", "14", "wait 299", "wait 1"}
        << QStringList{"relay 3 on entry 4 at 0", "trigger 14 -> 4 relays " + ones("001", 16),
                       "trigger 14 -> 4 relays " + ones("001", 16), "relay 3 off jog at 500"};
    // The switch finds relay 3 already on, so it makes no relay event. It does cancel the pending
    // jog off, and nothing happens in the next 1000 ms.
    QTest::newRow("jog: a later switch cancels the off")
        << 16 << QStringList{"FD DF 3D 03 FF 04 14", "FD DF 1D 03 01 05 15"}
        << QStringList{"14", "wait 100", "15", "wait 1000"}
        << QStringList{"relay 3 on entry 4 at 0", "trigger 14 -> 4 relays " + ones("001", 16),
                       "trigger 15 -> 5 relays " + ones("001", 16)};
    // After "02" come 16 state bytes and then the trigger 16. Relay 1 goes off (00), relays 2, 4
    // and 16 go on (01), and the FF bytes leave relays as they are.
    QTest::newRow("scene of 16 states")
        << 16
        << QStringList{"FD DF 1D 01 01 01 11",
                       "FD DF 4D FF FF 02 00 01 FF 01 FF FF FF FF FF FF FF FF FF FF FF 01 16"}
        << QStringList{"11", "16"}
        << QStringList{"relay 1 on entry 1 at 0",
                       "trigger 11 -> 1 relays " + ones("1", 16),
                       "relay 1 off entry 2 at 0",
                       "relay 2 on entry 2 at 0",
                       "relay 4 on entry 2 at 0",
                       "relay 16 on entry 2 at 0",
                       "trigger 16 -> 2 relays 0101000000000001"};
    // On 8 relays the scene has 8 state bytes, so its trigger is "08 09". The frame of the states
    // plus the trigger matches nothing, which shows the states are not part of the trigger.
    QTest::newRow("scene of 8 states on an 8-relay module")
        << 8 << QStringList{"FD DF 4D FF FF 02 01 FF FF FF FF FF FF 01 08 09"}
        << QStringList{"08 09", "FF FF FF FF FF FF 01 08 09"}
        << QStringList{"relay 1 on entry 2 at 0", "relay 8 on entry 2 at 0",
                       "trigger 0809 -> 2 relays 10000001",
                       "trigger FFFFFFFFFFFF010809 -> none relays 10000001"};
    // With 16 relays, three data bytes cannot hold the states, so this scene never acts. Neither
    // its data nor an empty frame (the "" step) triggers it.
    QTest::newRow("a scene too short for its states acts on nothing")
        << 16 << QStringList{"FD DF 4D FF FF 02 01 01 01"} << QStringList{"01 01 01", ""}
        << QStringList{"trigger 010101 -> none relays " + ones("", 16),
                       "trigger  -> none relays " + ones("", 16)};
    // Both entries hear 17 and act in entry order. Relay 6 goes on, then off, and ends off.
    QTest::newRow("two entries on one trigger act in entry order")
        << 16 << QStringList{"FD DF 1D 06 01 07 17", "FD DF 2D 06 FF 08 17"} << QStringList{"17"}
        << QStringList{"relay 6 on entry 7 at 0", "relay 6 off entry 8 at 0",
                       "trigger 17 -> 7 8 relays " + ones("", 16)};
    // Relays 12, 16 and 9 are beyond this 8-relay module. The entries still match, but no relay
    // changes and no jog off follows.
    QTest::newRow("relays the module does not have")
        << 8 << QStringList{"FD DF 1D 0C 01 01 11", "FD DF 2D 10 FF 02 11", "FD DF 3D 09 FF 03 11"}
        << QStringList{"11", "wait 1000"} << QStringList{"trigger 11 -> 1 2 3 relays 00000000"};
}

void SimModelTest::triggers()
{
    QFETCH(int, relays);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);
    // Jog time 300 ms, so jog rows end at 300 after the last press.
    Rig rig(relays, 300);
    rig.run(session(1, entries));
    // filter keeps every line containing "refused", so an empty result means each entry of the
    // setup was learned.
    QCOMPARE(rig.take().filter(QStringLiteral("refused")), QStringList());
    rig.run(steps);
    QCOMPARE(rig.take(), events);
}

void SimModelTest::feedbackAndPresses_data()
{
    QTest::addColumn<QStringList>("control");  // area 1
    QTest::addColumn<QStringList>("feedback"); // area 3
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("writes");

    const QStringList on1{"FD DF 1D 01 01 01 11"};
    // Each relay's answers in entry order, the relays in the order they change.
    QTest::newRow("each answer stands alone, 20 ms after the one before")
        << QStringList{"FD DF 4D FF FF 01 01 01 01 FF FF FF FF FF FF FF FF FF FF FF FF FF 21"}
        << QStringList{"FD DF 5D 02 01 54 B2", "FD DF 5D 01 01 53 B1", "FD DF 5D 01 01 55 C1",
                       "FD DF 5D 03 01 56 B3", "FD DF 5D 01 00 57 D1"}
        << QStringList{"21", "wait 100"}
        << QStringList{"relay 1 on entry 1 at 0",
                       "feedback 83 B1 at 0",
                       "relay 2 on entry 1 at 0",
                       "relay 3 on entry 1 at 0",
                       "trigger 21 -> 1 relays " + ones("111", 16),
                       "feedback 85 C1 at 20",
                       "feedback 84 B2 at 40",
                       "feedback 86 B3 at 60"}
        << QStringList{"B1 at 0", "C1 at 20", "B2 at 40", "B3 at 60"};
    // B0 is due at 5 but waits until 20, 20 ms after B1, so the spacing holds across triggers.
    QTest::newRow("the spacing holds for answers to later triggers")
        << QStringList{"FD DF 1D 01 01 01 11", "FD DF 1D 01 00 02 12"}
        << QStringList{"FD DF 5D 01 01 53 B1", "FD DF 5D 01 00 54 B0"}
        << QStringList{"11", "wait 5", "12", "wait 14", "wait 1"}
        << QStringList{"relay 1 on entry 1 at 0",
                       "feedback 83 B1 at 0",
                       "trigger 11 -> 1 relays " + ones("1", 16),
                       "relay 1 off entry 2 at 5",
                       "trigger 12 -> 2 relays " + ones("", 16),
                       "feedback 84 B0 at 20"}
        << QStringList{"B1 at 0", "B0 at 20"};
    // The jog's own off at 300 makes feedback entry 83 (relay 1 off) answer at once.
    QTest::newRow("the end of a jog answers too")
        << QStringList{"FD DF 3D 01 FF 01 11"} << QStringList{"FD DF 5D 01 00 53 B0"}
        << QStringList{"11", "wait 300"}
        << QStringList{"relay 1 on entry 1 at 0", "trigger 11 -> 1 relays " + ones("1", 16),
                       "relay 1 off jog at 300", "feedback 83 B0 at 300"}
        << QStringList{"B0 at 300"};
    // The answer is still handed to the callback and logged. Only the event marks that the line
    // did not take it.
    QTest::newRow("an answer nobody reads is told")
        << on1 << QStringList{"FD DF 5D 01 01 53 B1"} << QStringList{"unwritable", "11"}
        << QStringList{"relay 1 on entry 1 at 0", "feedback 83 B1 at 0 unwritten",
                       "trigger 11 -> 1 relays " + ones("1", 16)}
        << QStringList{"B1 at 0"};
    // The key's frame is written at 0 and also heard by the module, so entry 1 fires. Its answer
    // B1 then waits the 20 ms spacing after the key's write.
    QTest::newRow("a key goes on the bus and the module hears it")
        << QStringList{"FD DF 1D 01 01 01 A1 B1"} << QStringList{"FD DF 5D 01 01 53 B1"}
        << QStringList{"key 1", "wait 20"}
        << QStringList{"pressed A1B1 key 1 at 0", "relay 1 on entry 1 at 0",
                       "trigger A1B1 -> 1 relays " + ones("1", 16), "feedback 83 B1 at 20"}
        << QStringList{"A1B1 at 0", "B1 at 20"};
    // Presses share the answers' spacing. Key 2 at 3 waits until 20, and the panel frame at 20
    // waits until 40. The panel press carries no key number.
    QTest::newRow("a press waits for the answer before it")
        << on1 << QStringList{"FD DF 5D 01 01 53 B1"}
        << QStringList{"11", "wait 3", "key 2", "panel C3 D3", "wait 17", "wait 20"}
        << QStringList{"relay 1 on entry 1 at 0",
                       "feedback 83 B1 at 0",
                       "trigger 11 -> 1 relays " + ones("1", 16),
                       "pressed A2B2 key 2 at 20",
                       "trigger A2B2 -> none relays " + ones("1", 16),
                       "pressed C3D3 key - at 40",
                       "trigger C3D3 -> none relays " + ones("1", 16)}
        << QStringList{"B1 at 0", "A2B2 at 20", "C3D3 at 40"};
    // During a learning session the key is still written, but the module refuses hearing it as
    // unexpected.
    QTest::newRow("a key inside a learning session is unexpected")
        << QStringList{} << QStringList{} << QStringList{"FD 66 66 66 66 AA AA AA DF", "key 1"}
        << QStringList{"session open area null", "pressed A1B1 key 1 at 0",
                       "refused unexpected A1B1"}
        << QStringList{"A1B1 at 0"};
}

void SimModelTest::feedbackAndPresses()
{
    QFETCH(QStringList, control);
    QFETCH(QStringList, feedback);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, events);
    QFETCH(QStringList, writes);
    Rig rig(16, 300);
    // Sessions run only for non-empty lists, so a row without entries starts with no session
    // events.
    if (!control.isEmpty())
        rig.run(session(1, control));
    if (!feedback.isEmpty())
        rig.run(session(3, feedback));
    QCOMPARE(rig.take().filter(QStringLiteral("refused")), QStringList());
    rig.run(steps);
    QCOMPARE(rig.take(), events);
    QCOMPARE(rig.writes, writes);
}

// A flood of triggers: the answers waiting for their turn are bounded, those over the bound
// are dropped and counted, and the module stops answering soon after the flood.
void SimModelTest::answersOverTheBoundAreDropped()
{
    Rig rig;
    QStringList feedback;
    // 41 feedback entries, 83 to 123, all for relay 1 on, each answering with its own entry number
    // as data. arg(…, 2, 16) gives lower-case hex, which fromHex accepts.
    for (int entry = 83; entry <= 123; ++entry)
        feedback.append(QStringLiteral("FD DF 5D 01 01 %1 %2").arg(entry, 2, 16).arg(entry, 2, 16));
    rig.run(session(1, {"FD DF 2D 01 FF 01 11"}) + session(3, feedback));
    // Discards the session events so only the flood is looked at.
    rig.take();
    // On: 41 answers, one written at once and 40 waiting; off, and on again: 24 more fit.
    rig.run({"11", "wait 1", "11", "11"});
    QStringList dropped;
    for (const QString& line : rig.take())
        if (line.startsWith(QLatin1String("dropped")))
            dropped.append(line);
    // 1 + 40 answers from the first toggle, none when it turns off, then 41 more of which 24 fit
    // the bound of 64. That leaves 17 dropped: entries 107 (0x6B) to 123.
    QCOMPARE(dropped.size(), 17);
    QCOMPARE(dropped.first(), QStringLiteral("dropped entry 107 6B waiting 64 total 1"));
    QCOMPARE(dropped.last(), QStringLiteral("dropped entry 123 7B waiting 64 total 17"));
    rig.run({"wait 5000"});
    // One answer at once and 64 queued. The last goes 64 × 20 = 1280 ms later and is entry 106,
    // 0x6A.
    QCOMPARE(rig.writes.size(), 1 + 64);
    QCOMPARE(rig.writes.last(), QStringLiteral("6A at 1280"));
    // The next answer goes out as soon as the spacing allows, with none left from before.
    rig.writes.clear();
    rig.run({"11", "11", "wait 20"});
    // Virtual time is now 5001. The first "11" toggles the relay off, which has no answer, and the
    // second toggles it on. Its first answer goes at once and the next after the 20 ms wait, so
    // there are exactly two writes.
    QCOMPARE(rig.writes.first(), QStringLiteral("53 at 5001"));
    QCOMPARE(rig.writes.size(), 2);
}

void SimModelTest::eventsCarryTheDocumentedKeys()
{
    Rig rig;
    // The scene entry carries a single data byte, fewer than its state bytes. The session, mode,
    // address, press and erase frames make every listed event occur at least once.
    rig.run(session(1, {"FD DF 1D 01 01 01 11", "FD DF 4D FF FF 02 01"}) +
            session(3, {"FD DF 5D 01 01 53 B1"}) +
            QStringList{"FD 66 66 66 66 FF 00 FF DF", "FD 66 66 66 66 FF 01 FF DF",
                        "FD 66 66 66 67 AA C9 C1 DF", "FD 66 66 66 88 DD FF 01 CF", "11", "wait 50",
                        "key 1", "FD 66 66 66 66 AA BB F2 DF", "FD DF 1D 01 01 01 11"});
    rig.module.announce(QStringLiteral("stopping"), {{QStringLiteral("reason"), "SIGTERM"}});

    // As the README and --help list them; "event" and "t" are on every event.
    const std::map<QString, std::set<QString>> keys{
        {"frame", {"hex", "length", "type"}},
        {"netconfig", {}},
        {"panel", {}},
        {"mode", {"mode"}},
        {"address", {"address"}},
        {"session", {"open", "area"}},
        {"learned", {"entry", "area", "kind", "relay", "parameter", "data", "trigger"}},
        {"refused", {"reason", "detail", "hex"}},
        {"erased", {"area"}},
        {"table", {"entries"}},
        {"relay", {"relay", "on", "cause"}},
        {"trigger", {"hex", "entries", "relays"}},
        {"feedback", {"entry", "hex", "written"}},
        {"pressed", {"hex", "key", "written"}},
        {"stopping", {"reason"}},
    };
    std::set<QString> seen;
    for (const QJsonObject& e : std::as_const(rig.events)) {
        const QString name = str(e, "event");
        // An event whose name is missing from the table fails the test, as does one with extra or
        // missing keys.
        QVERIFY2(keys.count(name), qPrintable(name));
        std::set<QString> expected = keys.at(name);
        expected.insert({QStringLiteral("event"), QStringLiteral("t")});
        // A frame event has "area" only for erase and area-start/area-end frames, and "entry" only
        // for entry frames.
        if (name == QLatin1String("frame")) {
            const QString type = str(e, "type");
            if (type == QLatin1String("erase") || type.startsWith(QLatin1String("area-")))
                expected.insert(QStringLiteral("area"));
            if (type == QLatin1String("entry"))
                expected.insert(QStringLiteral("entry"));
        }
        // A feedback entry has no trigger.
        if (name == QLatin1String("learned") && str(e, "kind") == QLatin1String("feedback"))
            expected.erase(QStringLiteral("trigger"));
        const QStringList actual = e.keys();
        QVERIFY2(std::set<QString>(actual.begin(), actual.end()) == expected,
                 qPrintable(name + QStringLiteral(": ") + actual.join(u' ')));
        seen.insert(name);
    }
    // Each event name in the table must have been seen, so the table cannot list events the module
    // never sends.
    QCOMPARE(seen.size(), keys.size());
    // A scene's trigger is null while its data is shorter than its state bytes.
    const auto scene =
        std::find_if(rig.events.cbegin(), rig.events.cend(), [](const QJsonObject& e) {
            return str(e, "event") == QLatin1String("learned") &&
                   str(e, "kind") == QLatin1String("scene");
        });
    QVERIFY(scene != rig.events.cend());
    // A null trigger is present as JSON null, not left out, which the key check above also
    // demands.
    QCOMPARE(scene->value(QStringLiteral("trigger")), QJsonValue(QJsonValue::Null));
}

void SimModelTest::idleGapFollowsTheRate_data()
{
    QTest::addColumn<int>("baud");
    QTest::addColumn<qint64>("microseconds");
    // 3.5 characters of 10 bits each, rounded up; never below 3 ms.
    QTest::newRow("1200") << 1200 << qint64(29167);
    QTest::newRow("4800") << 4800 << qint64(7292);
    QTest::newRow("9600") << 9600 << qint64(3646);
    // Baud 0 is treated as 9600 and gives the same 3646 µs.
    QTest::newRow("unknown counts as 9600") << 0 << qint64(3646);
    // 35 / 11520 s = 3038.2 µs, rounded up to 3039, just over the 3000 µs floor.
    QTest::newRow("11520: just above the floor") << 11520 << qint64(3039);
    // 35 / 19200 s is about 1823 µs, below the floor, so the result is 3000.
    QTest::newRow("19200: the floor") << 19200 << qint64(3000);
    QTest::newRow("115200: the floor") << 115200 << qint64(3000);
}

void SimModelTest::idleGapFollowsTheRate()
{
    QFETCH(int, baud);
    QFETCH(qint64, microseconds);
    QCOMPARE(qint64(framing::idleGap(baud).count()), microseconds);
}

void SimModelTest::framing_data()
{
    // Pieces as "at/baud/hex": read at `at` microseconds with the line at `baud`. After the
    // last piece the line stays silent.
    QTest::addColumn<QStringList>("pieces");
    QTest::addColumn<QStringList>("frames"); // "hex" or "hex (N bytes)" for a cut frame

    // The gaps are the idleGap values checked above for the same rates.
    const struct
    {
        int baud;
        int gapUs;
    } rates[] = {{1200, 29167}, {9600, 3646}, {19200, 3000}, {115200, 3000}};
    for (const auto& r : rates) {
        const auto piece = [&r](int at, const char* hex) {
            return QStringLiteral("%1/%2/%3").arg(at).arg(r.baud).arg(QLatin1String(hex));
        };
        // Each silence is one microsecond short of the gap, so the three pieces join into one
        // frame.
        QTest::addRow("%d: split within the gap", r.baud)
            << QStringList{piece(0, "FD 66 66"), piece(r.gapUs - 1, "66 66 AA"),
                           piece(2 * r.gapUs - 2, "AA AA DF")}
            << QStringList{"FD66666666AAAAAADF"};
        // A silence of exactly the gap ends the frame.
        QTest::addRow("%d: a pause of the gap", r.baud)
            << QStringList{piece(0, "FD 66 66"), piece(r.gapUs, "66 66 AA")}
            << QStringList{"FD6666", "6666AA"};
        // 22 and 33 are 10 µs apart and join. 44 comes 2 gaps after 33 and stands alone.
        QTest::addRow("%d: three frames", r.baud)
            << QStringList{piece(0, "11"), piece(5 * r.gapUs, "22"), piece(5 * r.gapUs + 10, "33"),
                           piece(7 * r.gapUs, "44")}
            << QStringList{"11", "2233", "44"};
    }
    // The first frame starts at 1200 baud, gap 29167. 22 is 20000 µs and 33 is 25000 µs after the
    // byte before, so both join despite the faster rate. 44 comes 30000 µs later and starts a
    // frame at 115200 (gap 3000). 55 is 2000 µs after it and joins. 66 is 3500 µs after 55 and
    // starts a new frame, which the 9600 gap of 3646 would not have done.
    QTest::newRow("the rate when a frame begins holds for it")
        << QStringList{"0/1200/11",       "20000/115200/22", "45000/115200/33",
                       "75000/115200/44", "77000/9600/55",   "80500/9600/66"}
        << QStringList{"112233", "4455", "66"};
    // 200 zero bytes. Three pieces 1000 µs apart never leave a 3000 µs silence, so they form one
    // frame of 600 bytes. Only the first 256 bytes are kept, 400 + 112 hex digits.
    const QString full = QStringLiteral("00").repeated(200);
    QTest::newRow("a line that never falls silent is kept to 256 bytes")
        << QStringList{"0/115200/" + full, "1000/115200/" + full, "2000/115200/" + full,
                       "20000/115200/AB"}
        << QStringList{full + full.left(112) + " (600 bytes)", "AB"};
}

void SimModelTest::framing()
{
    QFETCH(QStringList, pieces);
    QFETCH(QStringList, frames);
    // An origin an hour after the clock's epoch keeps every time point of the rows away from zero.
    const framing::Clock::time_point origin{std::chrono::hours(1)};
    framing::FrameAssembler assembler;
    QStringList got;
    const auto note = [&got](const std::optional<framing::Frame>& frame) {
        if (!frame)
            return;
        QString text = hexOf(frame->bytes);
        if (frame->isCut())
            text += QStringLiteral(" (%1 bytes)").arg(frame->length);
        got.append(text);
    };
    for (const QString& piece : pieces) {
        const QStringList parts = piece.split(u'/');
        const auto at = origin + std::chrono::microseconds(parts.at(0).toInt());
        note(assembler.add(bytesOf(parts.at(2)), at, parts.at(1).toInt()));
    }
    // After the last piece the frame is due at completesAt(). One microsecond earlier it must not
    // finish, and at that instant it must.
    const framing::Clock::time_point due = *assembler.completesAt();
    QVERIFY(!assembler.finishIfIdle(due - 1us));
    note(assembler.finishIfIdle(due));
    QVERIFY(assembler.isEmpty());
    // The expected texts are spaced for reading. Blanks are removed and then put back only before
    // "(" and "bytes)" to match note().
    for (QString& frame : frames)
        frame.remove(u' ')
            .replace(QStringLiteral("("), QStringLiteral(" ("))
            .replace(QStringLiteral("bytes)"), QStringLiteral(" bytes)"));
    QCOMPARE(got, frames);
}

void SimModelTest::logLines_data()
{
    QTest::addColumn<QJsonObject>("event");
    QTest::addColumn<QString>("line");
    const QString longHex = QStringLiteral("AB").repeated(256);
    // Received frames begin "<- " and show spaced hex, three blanks and the type.
    QTest::newRow("short frame") << QJsonObject{{"event", "frame"},
                                                {"hex", "5A0101A5"},
                                                {"length", 4},
                                                {"type", "other"}}
                                 << "<- 5A 01 01 A5   other";
    // A long frame shows only 24 bytes, then "…" and its real length.
    QTest::newRow("long frame, cut with its length")
        << QJsonObject{{"event", "frame"}, {"hex", longHex}, {"length", 70000}, {"type", "other"}}
        << "<- " + QStringLiteral("AB ").repeated(24).trimmed() + " … (70000 bytes)   other";
    // Even an entry frame is cut at 24 bytes, so 25 bytes show 24 and "… (25 bytes)".
    QTest::newRow("entry frame of 25 bytes")
        << QJsonObject{{"event", "frame"},
                       {"hex", "FDDF" + QStringLiteral("00").repeated(23)},
                       {"length", 25},
                       {"type", "entry"}}
        << "<- FD DF " + QStringLiteral("00 ").repeated(22) + "… (25 bytes)   entry";
    // Sent presses begin "-> " and name the key when they have one.
    QTest::newRow("key pressed") << QJsonObject{{"event", "pressed"},
                                                {"hex", "5A0102A5"},
                                                {"key", 2},
                                                {"written", true}}
                                 << "-> 5A 01 02 A5   key 2 pressed";
    QTest::newRow("frame pressed, not written")
        << QJsonObject{{"event", "pressed"}, {"hex", "C3"}, {"written", false}}
        << "-> C3   pressed as a key (not written: nobody reads the line)";
    QTest::newRow("answer dropped")
        << QJsonObject{{"event", "dropped"},
                       {"hex", "B1"},
                       {"entry", 85},
                       {"waiting", 64},
                       {"dropped", 3}}
        << "   dropped the answer of feedback entry 85: 64 writes wait already (3 dropped so far)";
    QTest::newRow("frames lost") << QJsonObject{{"event", "lost"}, {"frames", 12}}
                                 << "   12 frames lost: the module fell behind the line";
    QTest::newRow("session") << QJsonObject{{"event", "session"}, {"open", true}, {"area", 3}}
                             << "   session: open, area 3 (状态反馈学习区)";
    // An event with no log line gives an empty string.
    QTest::newRow("not logged") << QJsonObject{{"event", "table"}} << QString();
}

void SimModelTest::logLines()
{
    QFETCH(QJsonObject, event);
    QFETCH(QString, line);
    QCOMPARE(eventtext::logLine(event), line);
}

void SimModelTest::keyFramesOnButtonsAreCut()
{
    // The third argument is the byte limit: 4 bytes within a limit of 4 show whole, and 5 bytes
    // are cut after 4 with their length.
    QCOMPARE(eventtext::frameHex(QStringLiteral("5A0101A5"), 4, 4), QStringLiteral("5A 01 01 A5"));
    QCOMPARE(eventtext::frameHex(QStringLiteral("5A0101A5B6"), 5, 4),
             QStringLiteral("5A 01 01 A5 … (5 bytes)"));
}

void SimModelTest::keysAndPressLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("frame"); // hex, or "!" and words of the reason
    QTest::addColumn<int>("key");
    QTest::newRow("key 1") << "press 1"
                           << "A1B1" << 1;
    QTest::newRow("key 2, blanks around") << "  press   2 \t"
                                          << "A2B2" << 2;
    // Hex that equals a key's frame counts as that key, here key 2.
    QTest::newRow("a key's frame is that key") << "press a2 b2"
                                               << "A2B2" << 2;
    QTest::newRow("hex with blanks") << "press 5A 01 09 A5"
                                     << "5A0109A5" << 0;
    QTest::newRow("hex, lower case") << "press 0a0b"
                                     << "0A0B" << 0;
    // Only a number without a leading zero names a key, so "01" is the one-byte frame 01.
    QTest::newRow("leading zero is hex") << "press 01"
                                         << "01" << 0;
    // The panel has two keys here, so key 3 is refused.
    QTest::newRow("no such key") << "press 3"
                                 << "!no key 3" << 0;
    // "0" is not a key, and as hex it has an odd number of digits.
    QTest::newRow("key 0") << "press 0"
                           << "!odd number" << 0;
    QTest::newRow("not hex") << "press 5G"
                             << "!not hex" << 0;
    QTest::newRow("odd digits") << "press ABC"
                                << "!odd number" << 0;
    QTest::newRow("nothing to press") << "press"
                                      << "!needs a key" << 0;
    // 257 bytes is one over the limit of 256.
    QTest::newRow("too long") << "press " + QStringLiteral("00").repeated(257) << "!at most 256"
                              << 0;
    QTest::newRow("unknown command") << "push 1"
                                     << "!unknown command" << 0;
    // Without a blank, "press1" is not the press command.
    QTest::newRow("glued") << "press1"
                           << "!unknown command" << 0;
}

void SimModelTest::keysAndPressLines()
{
    QFETCH(QString, line);
    QFETCH(QString, frame);
    QFETCH(int, key);
    QString reason;
    const std::optional<panelkeys::Press> press =
        panelkeys::parsePressLine(line, testKeys, &reason);
    // A frame starting with '!' marks a refused line, and the rest must appear in the reason.
    if (frame.startsWith(u'!')) {
        QVERIFY2(!press, qPrintable(line));
        QVERIFY2(reason.contains(frame.mid(1)), qPrintable(reason));
        return;
    }
    QVERIFY2(press, qPrintable(reason));
    QCOMPARE(hexOf(press->frame), frame);
    QCOMPARE(press->key, key);
}

void SimModelTest::windowPlacement_data()
{
    QTest::addColumn<QRect>("available");
    QTest::addColumn<int>("index");
    QTest::addColumn<QRect>("expected");
    // Beside the tool where there is room: on 1920 pixels, 420 are left of the tool's right.
    QTest::newRow("1920 x 1040") << QRect(0, 0, 1920, 1040) << 0 << QRect(1500, 0, 420, 900);
    // Each further module is offset by 32 px left and down: 1500 − 32 = 1468, 0 + 32 = 32.
    QTest::newRow("1920 x 1040, second module")
        << QRect(0, 0, 1920, 1040) << 1 << QRect(1468, 32, 420, 900);
    // 2560 − 440 = 2120, so here the full preferred width fits.
    QTest::newRow("2560 x 1400 with a panel on the left")
        << QRect(64, 0, 2496, 1400) << 0 << QRect(2120, 0, 440, 900);
    // Too little room beside the tool: at the right edge, over the tool's right side.
    QTest::newRow("1366 x 738") << QRect(0, 30, 1366, 738) << 0 << QRect(926, 30, 440, 738);
    // Shifted 32 px left and down, and 32 px shorter, 706, so it still ends at the bottom of the
    // available area.
    QTest::newRow("1366 x 738, second module")
        << QRect(0, 30, 1366, 738) << 1 << QRect(894, 62, 440, 706);
    QTest::newRow("1280 x 680 (150 %)") << QRect(0, 0, 1280, 680) << 0 << QRect(840, 0, 440, 680);
    QTest::newRow("800 x 600") << QRect(0, 0, 800, 600) << 0 << QRect(360, 0, 440, 600);
    // The cascade starts again before it leaves the screen.
    QTest::newRow("1366 x 738, twentieth module")
        << QRect(0, 30, 1366, 738) << 19
        << QRect(926 - 32 * (19 % 7), 30 + 32 * (19 % 7), 440, 738 - 32 * (19 % 7));
}

void SimModelTest::windowPlacement()
{
    QFETCH(QRect, available);
    QFETCH(int, index);
    QFETCH(QRect, expected);
    // Besides the exact rectangle, each result must lie inside the available area and be at least
    // this size.
    const QSize minimum(360, 520);
    const QRect place = placement::moduleWindow(available, QSize(440, 900), minimum, index);
    QCOMPARE(place, expected);
    QVERIFY(available.contains(place));
    QVERIFY(place.height() >= minimum.height());
    QVERIFY(place.width() >= minimum.width());
}

void SimModelTest::cascadeIndexFromTheLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("index");
    // Without a link, or without a number at the end of its name, the index is 0.
    QTest::newRow("no link") << QString() << 0;
    QTest::newRow("COM1") << "/home/t/build/ports/COM1" << 0;
    // The number after the last path part's letters, minus one: COM2 gives 1 and COM12 gives 11.
    QTest::newRow("COM2") << "/home/t/build/ports/COM2" << 1;
    QTest::newRow("COM12") << "ports/COM12" << 11;
    QTest::newRow("no number") << "/tmp/bus" << 0;
    // A number in a folder name is ignored, only the last part counts.
    QTest::newRow("number in the folder only") << "/tmp/7/bus" << 0;
}

void SimModelTest::cascadeIndexFromTheLink()
{
    QFETCH(QString, link);
    QFETCH(int, index);
    QCOMPARE(placement::indexOfLink(link), index);
}

void SimModelTest::deviceLink_data()
{
    QTest::addColumn<QString>("before");  // what the path holds: "", "file", "folder", or
                                          // "->target" for a link
    QTest::addColumn<QString>("refusal"); // empty when the link is made
    QTest::addColumn<QString>("after");   // what the path holds once the link is removed
    QTest::newRow("nothing there") << ""
                                   << ""
                                   << "";
    // A dangling link to a pseudo-terminal is replaced, and nothing is left once the link is
    // removed.
    QTest::newRow("a leftover of a killed module") << "->/dev/pts/999999"
                                                   << ""
                                                   << "";
    // A dangling link to a USB adapter is replaced too, but removing the module's link puts it
    // back as it was.
    QTest::newRow("an unplugged adapter's link, put back") << "->/dev/ttyUSB999"
                                                           << ""
                                                           << "->/dev/ttyUSB999";
    // A regular file or folder at the path is refused with a reason, and left in place.
    QTest::newRow("a file") << "file"
                            << "exists and is not a link"
                            << "file";
    QTest::newRow("a folder") << "folder"
                              << "exists and is not a link"
                              << "folder";
    // A link whose target exists is refused and kept.
    QTest::newRow("a link to something that exists") << "->notes.txt"
                                                     << "which exists; not replacing it"
                                                     << "->notes.txt";
}

namespace {

// What a path holds, as the table above writes it.
QString holds(const QString& path)
{
    // The link check comes first, because QFileInfo reports isDir and exists for a link's target.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        // The notes target is shortened to "notes.txt", because the temporary folder's path
        // differs on each run.
        return QStringLiteral("->") + (target.endsWith(QLatin1String("/notes.txt"))
                                           ? QStringLiteral("notes.txt")
                                           : target);
    }
    if (info.isDir())
        return QStringLiteral("folder");
    return info.exists() ? QStringLiteral("file") : QString();
}

} // namespace

void SimModelTest::deviceLink()
{
    QFETCH(QString, before);
    QFETCH(QString, refusal);
    QFETCH(QString, after);
    QTemporaryDir dir;
    // Missing folders on the way are made.
    const QString path = dir.filePath(QStringLiteral("ports/COM1"));
    const QString notes = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(notes);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the technician's own\n");
    file.close();
    // The other rows need the folder so that the existing thing, and the file beside it, can be
    // placed first.
    if (!before.isEmpty())
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("ports"))));
    // Something beside the link, named as the link with a suffix, is somebody's and stays.
    const QString beside = path + QStringLiteral(".relaysim-new");
    if (!before.isEmpty())
        QVERIFY(QFile::copy(notes, beside));
    if (before == QLatin1String("file"))
        QVERIFY(QFile::copy(notes, path));
    else if (before == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (before == QLatin1String("->notes.txt"))
        QVERIFY(QFile::link(notes, path));
    else if (before.startsWith(QLatin1String("->")))
        QVERIFY(QFile::link(before.mid(2), path));

    {
        DeviceLink link;
        QString reason;
        const QString device = QStringLiteral("/dev/null");
        // /dev/null serves as a device that always exists, and the link is checked to point at it.
        const bool made = link.make(path, device, &reason);
        QCOMPARE(made, refusal.isEmpty());
        if (made) {
            QCOMPARE(QFileInfo(path).symLinkTarget(), device);
            QCOMPARE(link.path(), path);
        } else {
            QVERIFY2(reason.contains(refusal), qPrintable(reason));
            // The reason must name the path in native separators, so the message points at the
            // right file.
            QVERIFY2(reason.contains(QDir::toNativeSeparators(path)), qPrintable(reason));
            // A refused make leaves the path exactly as it found it.
            QCOMPARE(holds(path), before);
        }
        // remove() is called even after a refusal, and must then leave the existing thing alone.
        link.remove();
        link.remove(); // twice is harmless
    }
    // The block has ended, so the DeviceLink is destroyed before the path is checked.
    QCOMPARE(holds(path), after);
    if (!before.isEmpty())
        QCOMPARE(holds(beside), QStringLiteral("file"));
    // The notes file must be unchanged: no step writes through a link to it.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("the technician's own\n"));
}

// A link of someone else's put in place of the module's meanwhile is theirs, and stays.
void SimModelTest::aLinkSomeoneReplacedStays()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("COM1"));
    DeviceLink link;
    QString reason;
    QVERIFY2(link.make(path, QStringLiteral("/dev/null"), &reason), qPrintable(reason));
    // The module's link is replaced by one to /dev/zero between make() and remove().
    QVERIFY(QFile::remove(path));
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    link.remove();
    // remove() leaves a link it did not make, here judged by the target that differs.
    QCOMPARE(QFileInfo(path).symLinkTarget(), QStringLiteral("/dev/zero"));
}

QTEST_GUILESS_MAIN(SimModelTest)
#include "tst_simmodel.moc"
