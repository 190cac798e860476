#pragma once

#include "config/ConfigKeys.h"
#include "ctl/Context.h"
#include "protocol/ProcedureHost.h"

#include <QString>

class ReceiveLines;
class SerialPort;
class StopSignals;

// relayctl's side of a bus procedure: the port, the terminal and a table loaded from a file.
// Questions are asked on the terminal unless answered beforehand (--yes). The first Ctrl-C
// lets a procedure stop properly (an open learning session is closed); the second ends the
// program at once.
class TerminalHost : public ProcedureHost
{
public:
    // The tool's own lines are placed among the received ones as `lines` decide (on a line of
    // their own while a received line is open).
    TerminalHost(SerialPort& port, ReceiveLines& lines, ConfigValues& table,
                 const StopSignals& stops, bool assumeYes, relayctl::Context& context);

    // Names what is being done, for the question and the progress bar ("控制学习区1").
    void setTask(const QString& task) { m_task = task; }
    bool interrupted() const;
    // Ends the output: the bar goes, a line still open is ended.
    void finish();
    // Received bytes, as the receive log shows them: a piece of a hex line, or a line end.
    void showReceived(const QString& piece) { show(piece); }

    bool portOpen() const override;
    SendResult send(const QByteArray& bytes) override;
    WaitAnswer wait(int milliseconds) override;
    bool confirm(const QString& text, const QString& caption) override;
    void showMessage(const QString& text, const QString& caption, Buttons buttons) override;
    void setProgress(int position) override;
    void appendLog(const QString& text) override;
    encoding::EntryValues entry(int number) override;
    void setSceneChoices(int number, int relayIndex, int functionIndex) override;

private:
    void show(const QString& text);
    void clearBar();
    void drawBar();

    SerialPort& m_port;
    ReceiveLines& m_lines;
    ConfigValues& m_table;
    const StopSignals& m_stops;
    bool m_assumeYes;
    Console& m_console;
    relayctl::Wait m_wait;
    bool m_drawBar;
    QString m_task;
    int m_progress = 0;
    bool m_barShown = false;
    QString m_pendingLine; // while a bar is drawn, log text is shown a whole line at a time
};
