// The commands to every module on the bus at once: erase, netconfig, panel and mode.
#include "ctl/Commands.h"
#include "ctl/Console.h"
#include "ctl/TableFile.h"
#include "ctl/TerminalHost.h"
#include "protocol/Frames.h"

namespace relayctl {

namespace {

// Runs one management procedure; `task` names it in the question and the progress.
int runManagement(const Invocation& call, Context& context,
                  const std::function<BusProcedures::Outcome(BusProcedures&)>& run,
                  const QString& task = {})
{
    // `noTable` is handed over because none of these procedures read entries. `true` marks a
    // procedure that asks before it sends, as write does and send does not.
    ConfigValues noTable;
    return runOnBus(context, call.bus, noTable, true,
                    [&](BusProcedures& procedures, TerminalHost& host) {
        // Set before the procedure runs, so the question and the progress lines carry the task.
        // The empty default leaves the question exactly as the procedure words it.
        host.setTask(task);
        return exitFor(run(procedures), procedures, host, context.console);
    });
}

} // namespace

// One choice per mode index, such as "0（name）", passed to oneOf. The same text goes into the help
// table's mode summary and into setMode's error.
QString modeChoices()
{
    QStringList choices;
    for (int mode = 0; mode < frames::modeCount; ++mode)
        choices.append(QStringLiteral("%1（%2）").arg(mode).arg(frames::modeNames[mode]));
    return oneOf(choices);
}

int eraseArea(const Invocation& call, Context& context)
{
    QString problem;
    const std::optional<std::vector<int>> areas = areasOf(call.line, false, problem);
    if (!areas)
        return usageError(context.console, problem);
    // Only the first area found is erased. Its caption becomes the task that names it in the
    // question.
    const int area = areas->front();
    return runManagement(
        call, context, [area](BusProcedures& p) { return p.eraseLearningArea(area); },
        areaCaption(area));
}

int enterNetworkConfig(const Invocation& call, Context& context)
{
    return runManagement(call, context,
                         [](BusProcedures& p) { return p.enterNetworkConfigMode(); });
}

int generatePanel(const Invocation& call, Context& context)
{
    return runManagement(call, context, [](BusProcedures& p) { return p.generateSwitchPanel(); });
}

int setMode(const Invocation& call, Context& context)
{
    const QString text = call.line.arguments.first();
    const std::optional<int> mode = plainNumber(text);
    // No lower bound is checked here, only the upper one: with modeCount 3, "3" is refused and "2"
    // goes on.
    if (!mode || *mode >= frames::modeCount)
        return usageError(context.console,
                          QStringLiteral("mode 应为 %1：“%2”").arg(modeChoices(), text));
    return runManagement(call, context, [mode = *mode](BusProcedures& p) {
        // The index is captured by value, so the mode sent is fixed before the port is opened.
        return p.setContactMode([mode] { return mode; });
    });
}

} // namespace relayctl
