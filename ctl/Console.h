#pragma once

#include <QString>

#include <functional>

// The terminal relayctl talks to: standard output for what the bus says, standard error for
// everything addressed to the technician.
namespace console {

bool stdinIsTerminal();
bool stderrIsTerminal();

void printOut(const QString& text);
void printErr(const QString& text);

// Asks on standard error and reads one line from standard input, handling events meanwhile
// (replies from the bus, Ctrl-C). True only for "y" or "yes"; false for anything else, at
// the end of input, and once `stop` answers true.
bool askYesNo(const QString& question, const std::function<bool()>& stop);

} // namespace console
