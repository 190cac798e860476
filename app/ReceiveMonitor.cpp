#include "app/ReceiveMonitor.h"

#include "link/ReceiveLines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

ReceiveMonitor::ReceiveMonitor(QPlainTextEdit* log, QTimer* idleTimer, QObject* parent)
    : QObject(parent), m_log(log), m_lines(new ReceiveLines(idleTimer, this))
{
    connect(m_lines, &ReceiveLines::text, this, &ReceiveMonitor::appendToLog);
    connect(m_lines, &ReceiveLines::lineEnded, this, &ReceiveMonitor::lineEnded);
    // The monitor's own insertions are not the user's edits to undo.
    m_log->setUndoRedoEnabled(false);
}

void ReceiveMonitor::showReceivedByte(int value)
{
    m_lines->showReceivedByte(value);
}

void ReceiveMonitor::showReceivedBytes(const QByteArray& bytes)
{
    m_lines->showReceivedBytes(bytes);
}

int ReceiveMonitor::idleInterval() const
{
    return m_lines->idleInterval();
}

void ReceiveMonitor::clearLog()
{
    m_log->clear();
}

int ReceiveMonitor::logLength() const
{
    // A block separator stands for CR LF, as the log counts them.
    const QTextDocument* document = m_log->document();
    return document->characterCount() - 1 + (document->blockCount() - 1);
}

QString ReceiveMonitor::logText() const
{
    QString text = m_log->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void ReceiveMonitor::appendOwnText(const QString& text)
{
    appendToLog(m_lines->ownText(text));
}

void ReceiveMonitor::appendToLog(const QString& text)
{
    int room = capacity - logLength();
    if (room <= 0 || text.isEmpty())
        return;
    // CR LF is one block break in the document; a lone CR or LF is one as well.
    QString fitting;
    fitting.reserve(qMin<qsizetype>(text.size(), room));
    for (qsizetype i = 0; i < text.size() && room > 0; ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            const bool pair =
                c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n');
            const int width = pair ? 2 : 1;
            if (width > room)
                break;
            fitting.append(QLatin1Char('\n'));
            room -= width;
            if (pair)
                ++i;
        } else {
            fitting.append(c);
            --room;
        }
    }
    QTextCursor end(m_log->document());
    end.movePosition(QTextCursor::End);
    m_log->setTextCursor(end);
    end.insertText(fitting);
    m_log->setTextCursor(end);
    m_log->ensureCursorVisible();
}
