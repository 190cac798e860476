/*
 * Reads a table file into plain values and checks its data texts the way a page write would.
 * loadTable prints the reader's message whenever there is one, even when values come back.
 * reportRejected and entryOf read entries numbered from 1 at index number − 1.
 */
#include "ctl/TableFile.h"

#include "common/LearningAreas.h"
#include "config/ConfigKeeper.h"
#include "ctl/Console.h"
#include "protocol/EntryEncoding.h"

namespace relayctl {

std::optional<ConfigValues> loadTable(const QString& path, Console& console)
{
    TableFileRead table = readTableFile(path);
    if (!table.message.isEmpty())
        console.printErr(table.message + QStringLiteral("\n"));
    // Selectors are brought within their choices only when there is a table at all; an unusable
    // file answers nothing.
    if (table.values)
        clampToChoices(*table.values);
    return table.values;
}

int reportRejected(const ConfigValues& table, const std::vector<int>& areas,
                   const std::function<bool(const QString&)>& print)
{
    int count = 0;
    for (const int area : areas) {
        const learning::Area& shape = learning::area(area);
        for (int entry = shape.firstEntry(); entry <= shape.lastEntry(); ++entry) {
            // Entry numbers start at 1: entry 1 is dataText[0].
            const QString text = table.dataText[std::size_t(entry - 1)];
            const QString problem = encoding::dataTextProblem(text);
            if (problem.isEmpty())
                continue;
            ++count;
            // The window's message is its reason, a line break and the text as typed.
            const QString reason = problem.left(problem.indexOf(QStringLiteral("\r\n")));
            print(QStringLiteral("第%1条（%2）：%3：“%4”\n")
                      .arg(entry)
                      .arg(areaCaption(area), reason, text));
        }
    }
    return count;
}

encoding::EntryValues entryOf(const ConfigValues& table, int number)
{
    const std::size_t i = std::size_t(number - 1);
    return {number, table.relayIndex[i], table.functionIndex[i], table.dataText[i]};
}

QString areaCaption(int area)
{
    return QString::fromUtf16(learning::area(area).pageCaption);
}

} // namespace relayctl
