/*
 * Links a bus procedure to the terminal. Sends and the port state go straight to the serial port,
 * and waits go through the context's wait. Questions and messages go to standard error, log text
 * to standard output. A progress bar is drawn on standard error only when that is a terminal. Each
 * write to the terminal first clears the bar and then redraws it, so the bar never shares a line
 * with text. finish() ends the bar and writes out any unfinished line.
 */
#include "ctl/TerminalHost.h"

#include "common/StopSignals.h"
#include "ctl/Console.h"
#include "ctl/TableFile.h"
#include "link/ReceiveLines.h"
#include "link/SerialPort.h"

TerminalHost::TerminalHost(SerialPort& port, ReceiveLines& lines, ConfigValues& table,
                           const StopSignals& stops, bool assumeYes, relayctl::Context& context)
    : m_port(port), m_lines(lines), m_table(table), m_stops(stops), m_assumeYes(assumeYes),
      m_console(context.console), m_wait(context.wait), m_drawBar(m_console.errorIsTerminal())
{
}

bool TerminalHost::interrupted() const
{
    return m_stops.received();
}

bool TerminalHost::portOpen() const
{
    return m_port.isOpen();
}

ProcedureHost::SendResult TerminalHost::send(const QByteArray& bytes)
{
    return m_port.send(bytes);
}

ProcedureHost::WaitAnswer TerminalHost::wait(int milliseconds)
{
    // An interrupt does not cut the wait short: the modules still get their time.
    m_wait(milliseconds, {});
    // The stop is looked at only once the whole wait has passed.
    return interrupted() ? WaitAnswer::Interrupt : WaitAnswer::GoOn;
}

bool TerminalHost::confirm(const QString& text, const QString&)
{
    const QString question =
        m_task.isEmpty() ? text : QStringLiteral("%1（%2）").arg(text, m_task);
    // --yes answers before the interrupt is looked at, so confirm says yes even after a Ctrl-C.
    if (m_assumeYes) {
        m_console.printErr(QStringLiteral("%1：是（--yes）\n").arg(question));
        return true;
    }
    // The bar is cleared so the question starts on a clean line; it is not redrawn afterwards.
    clearBar();
    // An interrupt while asking is a "no": the procedure then ends as on Cancel.
    return !interrupted() && m_console.askYesNo(question + QStringLiteral(" [y/N] "),
                                               [this] { return interrupted(); });
}

void TerminalHost::showMessage(const QString& text, const QString&, Buttons)
{
    clearBar();
    m_console.printErr(forTerminal(text) + QStringLiteral("\n"));
    drawBar();
}

void TerminalHost::setProgress(int position)
{
    // A repeated position changes nothing, so no bar is redrawn and no line is printed.
    if (position == m_progress)
        return;
    const int previous = m_progress;
    m_progress = position;
    if (m_drawBar) {
        // Position 0 takes the bar off the screen instead of drawing an empty one.
        if (position == 0)
            clearBar();
        else
            drawBar();
    } else if (position / 10 > previous / 10) {
        // Plain lines for a log file: one per tenth of the way.
        m_console.printErr(QStringLiteral("%1 %2%\n").arg(m_task).arg(position));
    }
}

void TerminalHost::drawBar()
{
    if (!m_drawBar || m_progress == 0)
        return;
    constexpr int width = 40;
    // Example: 45% fills 45·40/100 = 18 '#' and leaves 22 '-'. The \r returns to the line start,
    // and \x1b[K erases what an older, longer bar left.
    const int filled = m_progress * width / 100;
    m_console.printErr(QStringLiteral("\r%1 [%2%3] %4%\x1b[K")
                          .arg(m_task, QString(filled, u'#'), QString(width - filled, u'-'))
                          .arg(m_progress, 3));
    m_barShown = true;
}

void TerminalHost::clearBar()
{
    if (!m_barShown)
        return;
    m_console.printErr(QStringLiteral("\r\x1b[K"));
    m_barShown = false;
}

void TerminalHost::appendLog(const QString& text)
{
    show(m_lines.ownText(text));
}

void TerminalHost::show(const QString& text)
{
    if (!m_drawBar) {
        m_console.printOut(forTerminal(text));
        return;
    }
    // The bar is redrawn at the start of the terminal's line, over anything unfinished there.
    m_pendingLine += forTerminal(text);
    // Only whole lines are written. With "A1 B2\nC3" pending, "A1 B2\n" is printed and "C3" waits
    // for its line end.
    const qsizetype lineEnd = m_pendingLine.lastIndexOf(u'\n');
    if (lineEnd < 0)
        return;
    clearBar();
    m_console.printOut(m_pendingLine.left(lineEnd + 1));
    m_pendingLine.remove(0, lineEnd + 1);
    drawBar();
}

void TerminalHost::finish()
{
    clearBar();
    if (!m_pendingLine.isEmpty())
        m_console.printOut(m_pendingLine + QStringLiteral("\n"));
    m_pendingLine.clear();
}

encoding::EntryValues TerminalHost::entry(int number)
{
    return relayctl::entryOf(m_table, number);
}

void TerminalHost::setSceneChoices(int number, int relayIndex, int functionIndex)
{
    // Entry numbers start at 1.
    const std::size_t i = std::size_t(number - 1);
    bool changed = false;
    const auto agree = [&changed](int& held, int wanted) {
        // A negative choice leaves that selector as it is; only a real difference counts as a
        // change.
        if (wanted >= 0 && held != wanted) {
            held = wanted;
            changed = true;
        }
    };
    agree(m_table.relayIndex[i], relayIndex);
    agree(m_table.functionIndex[i], functionIndex);
    // An entry whose choices already agreed is sent as it stands: nothing to report.
    if (!changed)
        return;
    clearBar();
    m_console.printErr(
        QStringLiteral("第%1条：继电器与功能均按“场景”写入（文件未改动）\n").arg(number));
    drawBar();
}
