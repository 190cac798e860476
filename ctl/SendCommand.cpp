// relayctl send HEXTEXT: the window's test send.
#include "ctl/Commands.h"
#include "ctl/Console.h"
#include "ctl/TerminalHost.h"
#include "protocol/EntryEncoding.h"

namespace relayctl {

int sendText(const Invocation& call, Context& context)
{
    // Blanks are allowed as in the test box, also as separate arguments.
    const QString typed = call.line.arguments.join(u' ').toUpper();
    // Refused before the port is opened, as a file's texts are.
    if (const QString problem = encoding::dataTextProblem(typed); !problem.isEmpty()) {
        context.console.printErr(forTerminal(problem) + QStringLiteral("\n"));
        return rejected;
    }
    ConfigValues noTable;
    return runOnBus(context, call.bus, noTable, false,
                    [&](BusProcedures& procedures, TerminalHost& host) {
        return exitFor(procedures.sendTestText(typed), procedures, host, context.console);
    });
}

} // namespace relayctl
