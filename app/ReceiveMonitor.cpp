#include "app/ReceiveMonitor.h"

#include "link/ReceiveLines.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>

namespace {

// A line's mark when received bytes were written into it: a digest of its text then, so that
// a line the technician edited since no longer counts. Other lines keep Qt's -1.
int receivedMark(const QString& line)
{
    return int(qHash(line) & 0x7fffffff);
}

} // namespace

ReceiveMonitor::ReceiveMonitor(QPlainTextEdit* log, QTimer* idleTimer, QObject* parent)
    : QObject(parent), m_log(log), m_lines(new ReceiveLines(idleTimer, this))
{
    connect(m_lines, &ReceiveLines::text, this, &ReceiveMonitor::appendReceived);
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
    append(text, false);
}

void ReceiveMonitor::appendReceived(const QString& piece)
{
    append(piece, true);
}

std::optional<QByteArray> ReceiveMonitor::receivedBytesOn(const QTextBlock& line) const
{
    if (!line.isValid() || line.userState() != receivedMark(line.text()))
        return std::nullopt;
    // Nothing but bytes, each written exactly as the receive side writes them.
    const QByteArray bytes = QByteArray::fromHex(line.text().toLatin1());
    if (bytes.isEmpty() || ReceiveLines::hexPieces(bytes) != line.text())
        return std::nullopt;
    return bytes;
}

void ReceiveMonitor::append(const QString& text, bool received)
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
    QTextBlock line = end.block();
    end.insertText(fitting);
    m_log->setTextCursor(end);
    m_log->ensureCursorVisible();
    // Received pieces mark the line they are added to (a line break alone adds nothing); the
    // lines a text begins carry no mark of the line it was split from.
    if (received && !fitting.isEmpty() && !fitting.startsWith(QLatin1Char('\n')))
        line.setUserState(receivedMark(line.text()));
    for (line = line.next(); line.isValid(); line = line.next())
        line.setUserState(received && !line.text().isEmpty() ? receivedMark(line.text()) : -1);
}
