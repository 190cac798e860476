/*
 * Turns the technician's typed commands into panel key presses. parseFrame reads hex bytes, and
 * parsePressLine picks a key by number or by frame, falling back to parseFrame for anything that
 * is not a key number.
 */
#include "simmodel/PanelKeys.h"

#include "simmodel/Framing.h"

#include <QRegularExpression>

namespace panelkeys {

QList<QByteArray> defaultKeys()
{
    return {QByteArray::fromHex("5A0101A5"), QByteArray::fromHex("5A0102A5"),
            QByteArray::fromHex("5A0103A5"), QByteArray::fromHex("5A0104A5")};
}

std::optional<QByteArray> parseFrame(const QString& text, QString* reason)
{
    QString digits = text;
    // Only spaces and tabs are dropped, so any other separator fails the hex check.
    digits.remove(QRegularExpression(QStringLiteral("[ \\t]")));
    static const QRegularExpression hexDigits(QStringLiteral("^[0-9A-Fa-f]*$"));
    // The checks run in this order, so text of blanks alone reports no bytes rather than bad hex;
    // reason must not be null.
    if (!hexDigits.match(digits).hasMatch())
        *reason = QStringLiteral("\"%1\" is not hex bytes").arg(text);
    else if (digits.isEmpty())
        *reason = QStringLiteral("no bytes given");
    else if (digits.size() % 2 != 0)
        *reason = QStringLiteral("\"%1\" has an odd number of hex digits").arg(text);
    else if (digits.size() / 2 > framing::maxFrameBytes)
        *reason = QStringLiteral("%1 bytes; a frame has at most %2")
                      .arg(digits.size() / 2)
                      .arg(framing::maxFrameBytes);
    else
        return QByteArray::fromHex(digits.toLatin1());
    return std::nullopt;
}

std::optional<Press> parsePressLine(const QString& line, const QList<QByteArray>& keys,
                                    QString* reason)
{
    // The argument is optional here so that a bare press gets its own reason; the lazy capture
    // leaves trailing blanks out.
    static const QRegularExpression command(QStringLiteral("^\\s*press(?:\\s+(.*?))?\\s*$"));
    const QRegularExpressionMatch match = command.match(line);
    if (!match.hasMatch()) {
        *reason = QStringLiteral("unknown command; the commands are press N and press HEX");
        return std::nullopt;
    }
    const QString argument = match.captured(1);
    if (argument.isEmpty()) {
        *reason = QStringLiteral("press needs a key number or hex bytes");
        return std::nullopt;
    }
    // A number wins over hex: with four keys, press 12 reports no key 12 rather than sending byte
    // 12, while press 05 is no key number and sends the one byte 05.
    static const QRegularExpression keyNumber(QStringLiteral("^[1-9][0-9]?$"));
    if (keyNumber.match(argument).hasMatch()) {
        const int key = argument.toInt();
        if (key > keys.size()) {
            *reason = QStringLiteral("no key %1; the keys are 1 to %2").arg(key).arg(keys.size());
            return std::nullopt;
        }
        return Press{keys.at(key - 1), key};
    }
    const std::optional<QByteArray> frame = parseFrame(argument, reason);
    if (!frame)
        return std::nullopt;
    // A key's own frame, given as bytes, is that key.
    return Press{*frame, int(keys.indexOf(*frame)) + 1};
}

} // namespace panelkeys
