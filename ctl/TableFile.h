#pragma once

#include "config/ConfigKeys.h"
#include "protocol/EntryEncoding.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class Console;

namespace relayctl {

// The one place relayctl reads a table file: as the window loads it, selectors brought within
// their choices. A missing file is refused here: the window would start from an empty table,
// but writing one to the modules is never what was meant. Says why on the console when the
// file cannot be used.
std::optional<ConfigValues> loadTable(const QString& path, Console& console);

// Every entry of `areas` whose data text a page write would refuse, each reported on `print`
// with its number, area, the window's reason and the text as typed. Answers how many.
int reportRejected(const ConfigValues& table, const std::vector<int>& areas,
                   const std::function<bool(const QString&)>& print);

// Entry `number` (1..123) of a table of plain values, as a procedure reads it.
encoding::EntryValues entryOf(const ConfigValues& table, int number);

// "控制学习区1" for area 1.
QString areaCaption(int area);

} // namespace relayctl
