// relayctl write FILE --area 1|2|3|all: the window's page writes, one area after the other.
#include "ctl/Commands.h"
#include "ctl/Console.h"
#include "ctl/TableFile.h"
#include "ctl/TerminalHost.h"

#include <QDir>

namespace relayctl {

int writeAreas(const Invocation& call, Context& context)
{
    Console& console = context.console;
    QString problem;
    const std::optional<std::vector<int>> areas = areasOf(call.line, true, problem);
    if (!areas)
        return usageError(console, problem);
    const QString path = call.line.arguments.first();
    std::optional<ConfigValues> table = loadTable(path, console);
    if (!table)
        return rejected;
    // Refused before anything goes on the bus, whichever area a refused text is in.
    const auto toError = [&console](const QString& line) { return console.printErr(line); };
    if (reportRejected(*table, *areas, toError) > 0) {
        console.printErr(QStringLiteral("配置文件有误，未写入任何内容：%1\n")
                             .arg(QDir::toNativeSeparators(path)));
        return rejected;
    }
    return runOnBus(context, call.bus, *table, true,
                    [&](BusProcedures& procedures, TerminalHost& host) {
        for (const int area : *areas) {
            if (host.interrupted()) {
                console.printErr(
                    QStringLiteral("已中断：%1及之后的学习区未写入\n").arg(areaCaption(area)));
                return int(interrupted);
            }
            host.setTask(areaCaption(area));
            const BusProcedures::Outcome outcome = procedures.writeLearningPage(area);
            if (outcome == BusProcedures::Outcome::Interrupted) {
                host.finish();
                console.printErr(QStringLiteral("已中断：%1 已写入 %2 条，模块已退出学习状态\n")
                                     .arg(areaCaption(area))
                                     .arg(procedures.entriesSent()));
                return int(interrupted);
            }
            if (outcome != BusProcedures::Outcome::Done)
                return exitFor(outcome, procedures, host, console);
            host.finish();
            console.printErr(QStringLiteral("%1：已写入 %2 条\n")
                                 .arg(areaCaption(area))
                                 .arg(procedures.entriesSent()));
        }
        // Every area asked for was written, whenever a Ctrl-C came during the last one's
        // closing frames.
        return int(done);
    });
}

} // namespace relayctl
