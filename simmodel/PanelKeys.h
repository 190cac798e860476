#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The keys of a simulated wall panel on the bus. A key's frame is what a panel sends when the
// key is pressed; the technician learns it as an entry's data, and the module acts on it.
namespace panelkeys {

constexpr int maxKeys = 16;

// Keys 1..4 by default: 5A 01 0n A5 (head 5A, panel 01, key n, end A5). They look like a
// panel's key frames, and none begins with FD as every frame of the tool does.
QList<QByteArray> defaultKeys();

// Hex digits in pairs, with blanks anywhere ("5A 01 01 A5", "5a0101a5"). None when the text
// holds anything else, an odd digit, no byte, or more than a frame the module takes; `reason`
// then says why.
std::optional<QByteArray> parseFrame(const QString& text, QString* reason);

struct Press
{
    QByteArray frame;
    int key = 0; // from 1; 0 for a frame that is no key's
};

// A line of commands: "press N" presses key N (one or two digits, not beginning with 0);
// "press HEX" puts a frame on the bus as a key would (the key whose frame it is, if any).
// None, with the reason, for anything else.
std::optional<Press> parsePressLine(const QString& line, const QList<QByteArray>& keys,
                                    QString* reason);

} // namespace panelkeys
