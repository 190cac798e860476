// relayctl check FILE: every refused entry, and how many entries each area would send.
#include "common/LearningAreas.h"
#include "ctl/Commands.h"
#include "ctl/Console.h"
#include "ctl/TableFile.h"
#include "protocol/EntryEncoding.h"

#include <QDir>

namespace relayctl {

int checkTable(const Invocation& call, Context& context)
{
    Console& console = context.console;
    const QString path = call.line.arguments.first();
    // When the table cannot be loaded the command answers rejected and prints nothing of its own.
    const std::optional<ConfigValues> table = loadTable(path, console);
    if (!table)
        return rejected;
    console.printOut(QStringLiteral("配置文件：%1\n").arg(QDir::toNativeSeparators(path)));
    const int problems = reportRejected(*table, {1, 2, 3}, [&console](const QString& line) {
        return console.printOut(line);
    });
    // The per-area counts are printed even when entries were refused; an entry counts when
    // encoding it for its area does not leave it out. Only the refused count decides the exit
    // status.
    for (int area = 1; area <= learning::areaCount; ++area) {
        const learning::Area& shape = learning::area(area);
        int sent = 0;
        for (int entry = shape.firstEntry(); entry <= shape.lastEntry(); ++entry)
            sent += encoding::encodeLearningEntry(area, entryOf(*table, entry)).leftOut ? 0 : 1;
        console.printOut(QStringLiteral("%1：将写入 %2 条\n").arg(areaCaption(area)).arg(sent));
    }
    if (problems > 0) {
        console.printOut(QStringLiteral("共 %1 条数据有误，未能写入\n").arg(problems));
        return rejected;
    }
    console.printOut(QStringLiteral("数据全部有效\n"));
    return done;
}

} // namespace relayctl
