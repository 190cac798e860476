#include "link/ReceiveLines.h"

#include <QTimer>

ReceiveLines::ReceiveLines(QTimer* idleTimer, QObject* parent) : QObject(parent), m_timer(idleTimer)
{
    m_timer->setSingleShot(false);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->stop();
    connect(m_timer, &QTimer::timeout, this, &ReceiveLines::endLine);
}

QString ReceiveLines::hexPieces(const QByteArray& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString pieces;
    pieces.reserve(bytes.size() * 3);
    for (const char byte : bytes) {
        pieces.append(QLatin1Char(digits[(quint8(byte) >> 4) & 0xF]));
        pieces.append(QLatin1Char(digits[quint8(byte) & 0xF]));
        pieces.append(QLatin1Char(' '));
    }
    return pieces;
}

void ReceiveLines::showReceivedBytes(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    emit text(hexPieces(bytes));
    setIdleInterval(idleIntervalMs);
}

void ReceiveLines::endLine()
{
    emit text(QStringLiteral("\r\n"));
    setIdleInterval(0);
}

void ReceiveLines::setIdleInterval(int milliseconds)
{
    if (milliseconds == m_interval)
        return;
    m_timer->stop();
    m_interval = milliseconds;
    if (milliseconds > 0)
        m_timer->start(milliseconds);
}
