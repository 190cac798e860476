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
    // The program's own text (an echo, a result line), as it is to be appended after what was
    // received: on a line of its own when a received line is still open, so that it never
    // reads as received bytes. The received line then counts as ended, and the idle tick adds
    // no second line break; bytes that come before the tick start a line of their own.
    QString ownText(const QString& text);
    // The idle timer's interval: 0 when stopped.
    int idleInterval() const { return m_interval; }

    // "FD 0A " for FD 0A.
    static QString hexPieces(const QByteArray& bytes);

signals:
    // Text to add at the end of the log: hex pieces, or "\r\n" when a line ends.
    void text(const QString& piece);
    // Every byte received from the start of the idle timer to its tick: one frame, as far as
    // a pause on the bus tells, whatever line breaks the log got meanwhile.
    void lineEnded(const QByteArray& bytes);

private:
    void endLine();
    // Setting the interval it already has leaves a running timer alone.
    void setIdleInterval(int milliseconds);

    QTimer* m_timer;
    int m_interval = 0;
    bool m_lineOpen = false; // received pieces stand in the log's last line
    QByteArray m_lineBytes;  // received since the idle timer started
};
