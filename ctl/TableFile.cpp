#include "ctl/TableFile.h"

#include "common/LearningAreas.h"
#include "config/IniDocument.h"
#include "ctl/Console.h"
#include "protocol/EntryEncoding.h"

#include <QDir>

namespace relayctl {

std::optional<ConfigValues> loadTable(const QString& path, Console& console)
{
    const IniFileRead read = readConfigFile(path);
    if (read.outcome == IniFileRead::Outcome::Missing) {
        console.printErr(QStringLiteral("配置文件不存在：%1\n").arg(QDir::toNativeSeparators(path)));
        return std::nullopt;
    }
    if (!read.usable()) {
        console.printErr(read.message + QStringLiteral("\n"));
        return std::nullopt;
    }
    ConfigValues values = readConfigValues(read.document);
    clampToChoices(values);
    return values;
}

int reportRejected(const ConfigValues& table, const std::vector<int>& areas,
                   const std::function<bool(const QString&)>& print)
{
    int count = 0;
    for (const int area : areas) {
        const learning::Area& shape = learning::area(area);
        for (int entry = shape.firstEntry(); entry <= shape.lastEntry(); ++entry) {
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

QString areaCaption(int area)
{
    return QString::fromUtf16(learning::area(area).pageCaption);
}

} // namespace relayctl
