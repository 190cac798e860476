/*
 * Converts hex text into bytes and into the spaced form a technician reads, two characters per
 * byte, with an odd last character handled on its own.
 */
#include "common/HexText.h"

namespace {

int digitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

} // namespace

int hexPairToByte(const char* pair, qsizetype length)
{
    // A missing digit counts as 0, so ("A", 1) gives 16 * 10 + 0 = 160, that is 0xA0.
    const int high = length > 0 ? digitValue(pair[0]) : 0;
    const int low = length > 1 ? digitValue(pair[1]) : 0;
    return 16 * high + low;
}

QByteArray hexTextToBytes(const QByteArray& hexText)
{
    QByteArray bytes;
    bytes.reserve((hexText.size() + 1) / 2);
    // The last step may see one character: "ABC" takes "AB", then "C" with length 1.
    for (qsizetype i = 0; i < hexText.size(); i += 2)
        bytes.append(
            char(hexPairToByte(hexText.constData() + i, qMin<qsizetype>(2, hexText.size() - i))));
    return bytes;
}

QString spacedHexText(const QString& hexText)
{
    QString spaced;
    spaced.reserve(hexText.size() * 3 / 2 + 1);
    for (qsizetype i = 0; i < hexText.size(); i += 2) {
        if (i > 0)
            spaced.append(QLatin1Char(' '));
        spaced.append(QStringView(hexText).mid(i, 2));
    }
    return spaced;
}
