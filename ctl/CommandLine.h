#pragma once

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace relayctl {

// Every option relayctl knows. A command takes only some of them (see the command table).
enum class Option { Help, Version, Area, Port, Device, Baud, Yes, Listen, Time, Reconnect };

// "--area" for Option::Area.
QString optionName(Option option);

// A command line taken apart: the command, its arguments, and each option given once.
struct CommandLine
{
    QString command; // empty when none was given
    QStringList arguments;
    // The option's text as given ("" for a switch), and its value when it is a number.
    struct Given
    {
        QString text;
        int number = 0;
    };
    std::map<Option, Given> options;

    bool has(Option option) const { return options.count(option) > 0; }
    const Given& given(Option option) const { return options.at(option); }
};

// The command line, or why it cannot be read: an unknown option, an option without its value
// (or a switch with one), an option given twice, a number that is not plain decimal digits.
struct ParsedCommandLine
{
    CommandLine line;
    QString problem; // for the technician; empty when the line was read
};
ParsedCommandLine parseCommandLine(const QStringList& arguments);

// The learning areas --area names: 1, 2 or 3, and with `allowAll` also "all" (every area, in
// order). Nothing when --area is missing or names none of them; `problem` then says why.
std::optional<std::vector<int>> areasOf(const CommandLine& line, bool allowAll, QString& problem);

// "a、b 或 c": choices as the messages list them.
QString oneOf(const QStringList& choices);

// The number written as plain decimal digits and nothing else (no blank, sign, point or
// prefix), when it fits an int.
std::optional<int> plainNumber(const QString& text);

} // namespace relayctl
