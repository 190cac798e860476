#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// The fixed frames of a page write, as the modules expect them. They are written here, in the
// tests, and never read from the code under test, so that a wrong digit there fails the tests.
namespace busframes {

inline const QByteArray learningStart = "FD66666666AAAAAADF";
inline const QByteArray learningEnd = "FD66666666AAAABBDF";
// By area, 1 to 3.
inline const QByteArray areaStart[] = {
    {}, "FD66666666AAABA1DF", "FD66666666AAABA2DF", "FD66666666AAABA3DF"};
inline const QByteArray areaEnd[] = {
    {}, "FD66666666AAABB1DF", "FD66666666AAABB2DF", "FD66666666AAABB3DF"};

} // namespace busframes

// The bytes of hex texts, one after the other.
inline QByteArray bytesOf(const QByteArrayList& hexTexts)
{
    QByteArray bytes;
    for (const QByteArray& hexText : hexTexts)
        bytes += QByteArray::fromHex(hexText);
    return bytes;
}

// Bytes as the technician reads them, "FD 66 AA": a whole text, so that a failure shows all.
inline QString spaced(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}
