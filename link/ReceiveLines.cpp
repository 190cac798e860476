/*
 * Turns received bytes into hex log text and cuts them into frames with the idle timer it drives.
 * showReceivedBytes emits the hex pieces, opens a line, collects the bytes and starts the timer.
 * On the tick, endLine closes the line, stops the timer and emits the collected frame. ownText
 * breaks an open line without ending the frame.
 */
#include "link/ReceiveLines.h"

#include <QTimer>

#include <utility>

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
    m_lineOpen = true;
    m_lineBytes += bytes;
    // An unchanged interval leaves the timer running, so later bytes never push the tick back.
    setIdleInterval(idleIntervalMs);
}

QString ReceiveLines::ownText(const QString& text)
{
    if (!m_lineOpen || text.isEmpty())
        return text;
    m_lineOpen = false;
    const QString lineBreak = QStringLiteral("\r\n");
    // With a line open, "OK" becomes "\r\nOK", while "\r\nOK" is kept as it is.
    return text.startsWith(lineBreak) ? text : lineBreak + text;
}

void ReceiveLines::endLine()
{
    if (m_lineOpen)
        emit text(QStringLiteral("\r\n"));
    m_lineOpen = false;
    setIdleInterval(0);
    // ownText leaves the bytes alone, so the frame runs on to the tick.
    if (!m_lineBytes.isEmpty())
        emit lineEnded(std::exchange(m_lineBytes, {}));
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
