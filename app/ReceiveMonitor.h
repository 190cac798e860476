#pragma once

#include <QObject>
#include <QString>

class QPlainTextEdit;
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

signals:
    // The bytes of a received line once its idle time has passed: one frame from the bus.
    void lineEnded(const QByteArray& bytes);

private:
    QPlainTextEdit* m_log;
    ReceiveLines* m_lines;
};
