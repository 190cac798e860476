/*
 * Turns the bus options of a command line into settings, opens a serial port for one command, runs
 * a procedure over it and maps how the procedure ended to an exit status. runOnBus sets the order:
 * refuse early when confirmation cannot be asked, open the session, build a TerminalHost on the
 * session's port and lines, route received text to that host, run the procedure, listen only after
 * success, and finish the host in every case. The port looks up devices through the session's
 * locator, which the header declares before the port so that it is built first.
 */
#include "ctl/BusSession.h"

#include "common/StopSignals.h"
#include "ctl/CommandLine.h"
#include "ctl/Console.h"
#include "ctl/TerminalHost.h"

namespace relayctl {

std::optional<BusOptions> busOptionsOf(const CommandLine& line, QString& problem)
{
    BusOptions options;
    if (line.has(Option::Port))
        options.port = line.given(Option::Port).number;
    if (line.has(Option::Device))
        options.device = line.given(Option::Device).text;
    // --port and --device both choose the device, so giving both is refused rather than letting
    // one win; any given --port counts here, whatever its number.
    if (options.port && !options.device.isEmpty()) {
        problem = QStringLiteral("%1 与 %2 只能用一个")
                      .arg(optionName(Option::Port), optionName(Option::Device));
        return std::nullopt;
    }
    if (line.has(Option::Baud))
        options.baud = line.given(Option::Baud).number;
    options.assumeYes = line.has(Option::Yes);
    if (line.has(Option::Listen))
        options.listenMs = line.given(Option::Listen).number;
    return options;
}

BusSession::BusSession(const BusOptions& options, Context& context)
    : m_options(options), m_context(context), m_locator(portsFolder(context.dataFolder)),
      m_port([this](int number) { return m_locator.deviceFor(number); })
{
    // Both the device lookup and the explanation of a missing device reach m_locator through the
    // captured this.
    m_port.setNoDeviceExplanation([this](int number) { return m_locator.whyNoDevice(number); });
    m_port.setDevice(m_options.device);
}

bool BusSession::open()
{
    // Port 1 is used when --port was not given.
    m_port.setPortNumber(m_options.port.value_or(1));
    m_port.setBaudRate(m_options.baud);
    if (m_port.startWithRetry())
        return true;
    // The same line as the window's receive log gets.
    m_context.console.printErr(m_port.startFailureLine() + QStringLiteral("\n"));
    return false;
}

void BusSession::showReplies(const std::function<void(const QString&)>& show)
{
    // Received bytes go from the port to m_lines, which turns them into text pieces that reach
    // `show`; both connections have m_lines as context.
    QObject::connect(&m_lines, &ReceiveLines::text, &m_lines, show);
    QObject::connect(&m_port, &SerialPort::deliveryArrived, &m_lines,
                     &ReceiveLines::showReceivedBytes);
}

void BusSession::listen(const StopSignals& stops)
{
    // With the default --listen of 0 this wait is skipped; otherwise it also stops early when a
    // stop request arrives or the port closes.
    if (m_options.listenMs > 0)
        m_context.wait(m_options.listenMs, [&] { return stops.received() || !m_port.isOpen(); });
    // A line still open ends when the idle timer ticks.
    m_context.wait(ReceiveLines::idleIntervalMs + 1, [this] { return m_lines.idleInterval() == 0; });
}

int runOnBus(Context& context, const BusOptions& options, ConfigValues& table, bool asks,
             const BusProcedure& procedure)
{
    // This check comes before the port is opened, so a piped run without --yes is refused without
    // touching the bus.
    if (asks && !options.assumeYes && !context.console.inputIsTerminal())
        return usageError(context.console,
                          QStringLiteral("需要确认，但没有终端可以回答：请加 %1")
                              .arg(optionName(Option::Yes)));
    StopSignals stops;
    BusSession session(options, context);
    if (!session.open())
        return noPort;
    TerminalHost host(session.port(), session.lines(), table, stops, options.assumeYes, context);
    session.showReplies([&host](const QString& piece) { host.showReceived(piece); });
    BusProcedures procedures(host);
    const int status = procedure(procedures, host);
    // Replies keep being shown only after a procedure that returned done; the host is finished
    // whatever the status.
    if (status == done)
        session.listen(stops);
    host.finish();
    return status;
}

int exitFor(BusProcedures::Outcome outcome, const BusProcedures& procedures, TerminalHost& host,
            Console& console)
{
    using Outcome = BusProcedures::Outcome;
    host.finish();
    switch (outcome) {
    case Outcome::Done:
        // A Ctrl-C that came once the last frame was on its way changed nothing: the
        // procedure finished, and saying "interrupted" would hide that it did.
        return done;
    case Outcome::Declined:
        console.printErr(QStringLiteral("已取消\n"));
        // A declined confirmation is an ordinary end, unless the host saw an interrupt while
        // asking.
        return host.interrupted() ? interrupted : done;
    case Outcome::Rejected:
        return rejected;
    case Outcome::Failed:
        // The log line saying so went to standard output; a technician who sent that to a
        // file still learns on the terminal why the procedure stopped.
        if (!console.outputIsTerminal())
            console.printErr(procedures.failureLine() + QStringLiteral("\n"));
        return notWritten;
    case Outcome::Interrupted:
    case Outcome::Abandoned:
        console.printErr(QStringLiteral("已中断\n"));
        return interrupted;
    }
    // Reached only for an outcome value outside the enumeration.
    return notWritten;
}

} // namespace relayctl
