#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QTimer;

// Received bytes as the receive log shows them: each byte as two upper-case hex digits and a
// blank, and a line ended by the idle timer. The timer starts with the first byte of a group
// and is never restarted by later ones, so a pause in the traffic ends a line and a long
// stream is cut into lines of about 11 ms each.
class ReceiveLines : public QObject
{
    Q_OBJECT
public:
    static constexpr int idleIntervalMs = 11;

    // `idleTimer` is the caller's, so that it can carry the window's name for it.
    explicit ReceiveLines(QTimer* idleTimer, QObject* parent = nullptr);

    // A whole delivery at once: the same text as byte by byte, since the idle timer cannot
    // tick between the bytes of one delivery.
    void showReceivedBytes(const QByteArray& bytes);
    void showReceivedByte(int value) { showReceivedBytes(QByteArray(1, char(value))); }
    // The idle timer's interval: 0 when stopped.
    int idleInterval() const { return m_interval; }

    // "FD 0A " for FD 0A.
    static QString hexPieces(const QByteArray& bytes);

signals:
    // Text to add at the end of the log: hex pieces, or "\r\n" when a line ends.
    void text(const QString& piece);

private:
    void endLine();
    // Setting the interval it already has leaves a running timer alone.
    void setIdleInterval(int milliseconds);

    QTimer* m_timer;
    int m_interval = 0;
};
