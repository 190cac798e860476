/*
 * Turns the module's JSON events into one-line texts for a log. logLine chooses the wording by the
 * event's name and reads fields through small helpers that give empty text, 0 or false for absent
 * keys. It returns an empty string for events it has no wording for, such as ready, table or
 * stopping. Received frames start with "<-", bytes the module put on the bus start with "->", and
 * every other line is indented.
 */
#include "simmodel/EventText.h"

#include "common/HexText.h"
#include "common/LearningAreas.h"

#include <QJsonArray>
#include <QStringList>

namespace eventtext {

namespace {

QString text(const QJsonObject& event, const char* key)
{
    return event.value(QLatin1String(key)).toString();
}

int number(const QJsonObject& event, const char* key)
{
    return event.value(QLatin1String(key)).toInt();
}

QString notWritten(const QJsonObject& event)
{
    return event.value(QStringLiteral("written")).toBool()
               ? QString()
               : QStringLiteral(" (not written: nobody reads the line)");
}

} // namespace

// When the length fits within `shown`, the whole hex is spaced; otherwise only the first `shown`
// bytes are kept (two digits each) and the total follows. For example, 300 bytes with shown 16
// give 16 spaced bytes, then "… (300 bytes)".
QString frameHex(const QString& hex, qint64 length, int shown)
{
    if (length <= shown)
        return spacedHexText(hex);
    return spacedHexText(hex.left(2 * shown)) + QStringLiteral(" … (%1 bytes)").arg(length);
}

QString sessionText(bool open, int area)
{
    if (!open)
        return QStringLiteral("closed");
    // area 0 is also what number yields for a null area, so an open session with no area selected
    // reads this way.
    if (area == 0)
        return QStringLiteral("open, no area selected");
    return QStringLiteral("open, area %1 (%2)")
        .arg(area)
        .arg(QString::fromUtf16(learning::area(area).pageCaption));
}

QString logLine(const QJsonObject& event)
{
    const QString name = text(event, "event");
    if (name == QLatin1String("frame"))
        return QStringLiteral("<- %1   %2")
            .arg(frameHex(text(event, "hex"),
                          qint64(event.value(QStringLiteral("length")).toDouble())),
                 text(event, "type"));
    if (name == QLatin1String("pressed")) {
        // An absent key yields 0, so a frame pressed as hex shows "pressed as a key".
        const int key = number(event, "key");
        return QStringLiteral("-> %1   %2%3")
            .arg(frameHex(text(event, "hex"), text(event, "hex").size() / 2),
                 key > 0 ? QStringLiteral("key %1 pressed").arg(key)
                         : QStringLiteral("pressed as a key"),
                 notWritten(event));
    }
    if (name == QLatin1String("feedback"))
        return QStringLiteral("-> %1   feedback entry %2%3")
            .arg(spacedHexText(text(event, "hex")))
            .arg(number(event, "entry"))
            .arg(notWritten(event));
    if (name == QLatin1String("dropped")) {
        // An entry field means a feedback answer was dropped, a key field means a keyed press, and
        // neither means a press given as hex.
        const QString what =
            event.contains(QStringLiteral("entry"))
                ? QStringLiteral("the answer of feedback entry %1").arg(number(event, "entry"))
            : event.contains(QStringLiteral("key"))
                ? QStringLiteral("the press of key %1").arg(number(event, "key"))
                : QStringLiteral("a press");
        return QStringLiteral("   dropped %1: %2 writes wait already (%3 dropped so far)")
            .arg(what)
            .arg(number(event, "waiting"))
            .arg(number(event, "dropped"));
    }
    if (name == QLatin1String("lost"))
        return QStringLiteral("   %1 frames lost: the module fell behind the line")
            .arg(number(event, "frames"));
    if (name == QLatin1String("learned"))
        return QStringLiteral("   learned entry %1: %2")
            .arg(number(event, "entry"))
            .arg(text(event, "kind"));
    if (name == QLatin1String("refused"))
        return QStringLiteral("   refused (%1): %2")
            .arg(text(event, "reason"), text(event, "detail"));
    if (name == QLatin1String("relay"))
        return QStringLiteral("   relay %1 %2 (%3)")
            .arg(number(event, "relay"))
            .arg(event.value(QStringLiteral("on")).toBool() ? QStringLiteral("on")
                                                            : QStringLiteral("off"))
            .arg(text(event, "cause"));
    if (name == QLatin1String("trigger")) {
        QStringList entries;
        for (const QJsonValue& e : event.value(QStringLiteral("entries")).toArray())
            entries.append(QString::number(e.toInt()));
        // An empty entries array means the frame matched no learned entry.
        return entries.isEmpty()
                   ? QStringLiteral("   no entry has this trigger")
                   : QStringLiteral("   trigger of entry %1").arg(entries.join(u", "));
    }
    if (name == QLatin1String("erased"))
        return QStringLiteral("   area %1 erased").arg(number(event, "area"));
    if (name == QLatin1String("session"))
        return QStringLiteral("   session: %1")
            .arg(sessionText(event.value(QStringLiteral("open")).toBool(), number(event, "area")));
    return {};
}

} // namespace eventtext
