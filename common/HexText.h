#pragma once

#include <QByteArray>
#include <QString>

// Hex text is how every frame is written before it goes on the bus: two characters per byte,
// "0"-"9" and upper-case "A"-"F", no separators.

// Value of one or two 8-bit characters read as hexadecimal digits. Only "0"-"9" and the
// upper-case "A"-"F" are digits; any other character, or a missing second one, counts as 0.
int hexPairToByte(const char* pair, qsizetype length);

// The bytes a hex text stands for, two characters at a time; an odd last character is the
// high half of its byte ("ABC" gives AB C0).
QByteArray hexTextToBytes(const QByteArray& hexText);

// A hex text with a blank between its bytes, as a technician reads and types it ("A1 01 02");
// an odd last character stands alone. Characters are taken as they are, digits or not.
QString spacedHexText(const QString& hexText);
