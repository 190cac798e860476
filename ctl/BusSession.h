#pragma once

#include "config/ConfigKeys.h"
#include "ctl/Context.h"
#include "link/PortLocator.h"
#include "link/ReceiveLines.h"
#include "link/SerialPort.h"
#include "protocol/Procedures.h"

#include <QTimer>

#include <functional>
#include <optional>

class StopSignals;
class TerminalHost;

namespace relayctl {

struct CommandLine;

// How a command reaches the bus: --port N (the window's numbering) or --device PATH, --baud,
// --yes and --listen.
struct BusOptions
{
    std::optional<int> port;
    QString device;
    int baud = 9600;
    bool assumeYes = false;
    int listenMs = 0;
};

// The bus options of a command line, or why they cannot go together (in `problem`).
std::optional<BusOptions> busOptionsOf(const CommandLine& line, QString& problem);

// The port opened for a command, with received bytes shown as the receive log shows them.
class BusSession
{
public:
    BusSession(const BusOptions& options, Context& context);

    // Opens the port; says why not on failure.
    bool open();
    // Shows what arrives, a piece of a hex line or a line end ("\r\n") at a time.
    void showReplies(const std::function<void(const QString&)>& show);
    // After a procedure: replies keep being shown for --listen milliseconds, or until a stop
    // request or the port's loss; then a line begun is ended, as the idle timer would.
    void listen(const StopSignals& stops);

    SerialPort& port() { return m_port; }
    // The received bytes as lines, among which the tool's own text is placed.
    ReceiveLines& lines() { return m_lines; }

private:
    BusOptions m_options;
    Context& m_context;
    PortLocator m_locator;
    SerialPort m_port;
    QTimer m_idleTimer;
    ReceiveLines m_lines{&m_idleTimer};
};

// Runs a procedure on the opened port, with a terminal host that reads entries from
// `table`. `asks` tells whether the procedure asks for confirmation: without --yes and
// without a terminal to ask on, it is refused before the port is opened. Answers the exit
// status.
using BusProcedure = std::function<int(BusProcedures&, TerminalHost&)>;
int runOnBus(Context& context, const BusOptions& options, ConfigValues& table, bool asks,
             const BusProcedure& procedure);

// The exit status for how a procedure ended, once the technician has been told.
int exitFor(BusProcedures::Outcome outcome, const BusProcedures& procedures, TerminalHost& host,
            Console& console);

} // namespace relayctl
