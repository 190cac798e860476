#pragma once

#include <QByteArray>
#include <QObject>

class QSocketNotifier;

// The lines typed or piped into standard input, delivered from the event loop, without their
// line ends. A line longer than `maxLineLength` is delivered cut there, and its rest skipped.
// Where the platform cannot watch standard input, no line arrives.
class StandardInput : public QObject
{
    Q_OBJECT
public:
    static constexpr qsizetype maxLineLength = 4096;

    explicit StandardInput(QObject* parent = nullptr);

signals:
    void lineRead(const QString& line);

private:
    void take(const QByteArray& bytes);

    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
    bool m_skipping = false; // the rest of a line that was too long
};
