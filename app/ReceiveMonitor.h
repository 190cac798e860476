#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>

class QPlainTextEdit;
class QTextBlock;
class QTimer;
class ReceiveLines;

// The receive log: every byte from the bus as hex (ReceiveLines decides the text and the line
// breaks), and the lines the procedures append.
class ReceiveMonitor : public QObject
{
    Q_OBJECT
public:
    static constexpr int capacity = 20000; // characters, a line break counting as CR LF

    ReceiveMonitor(QPlainTextEdit* log, QTimer* idleTimer, QObject* parent = nullptr);

    void showReceivedByte(int value);
    void showReceivedBytes(const QByteArray& bytes);
    void clearLog();
    // Inserts at the end of the log whatever the caret, and scrolls the end into view. What
    // does not fit under the capacity is cut off.
    void appendToLog(const QString& text);
    // The tool's own lines (the test send's echo, "发送完成！", a failure line): appended as
    // appendToLog does, but on a line of their own when a received line is still open.
    void appendOwnText(const QString& text);

    // The log's text with its line breaks as CR LF.
    QString logText() const;
    int logLength() const;
    // The idle timer's interval: 0 when stopped.
    int idleInterval() const;
    // The bytes a line of the log shows, when it is a line of received bytes as the monitor
    // wrote it; nothing for the tool's own lines (an echo of typed hex included), for a line
    // the technician typed into, and for an empty one.
    std::optional<QByteArray> receivedBytesOn(const QTextBlock& line) const;

signals:
    // The bytes of a received line once its idle time has passed: one frame from the bus.
    void lineEnded(const QByteArray& bytes);

private:
    // Appends as appendToLog does; the lines it creates or adds to are marked as received or
    // as not.
    void append(const QString& text, bool received);
    void appendReceived(const QString& piece);

    QPlainTextEdit* m_log;
    ReceiveLines* m_lines;
};
