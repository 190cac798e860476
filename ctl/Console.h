#pragma once

#include <QString>

#include <functional>

// The terminal relayctl talks to: standard output for what the bus says, standard error for
// everything addressed to the technician.
namespace console {

bool stdinIsTerminal();
bool stdoutIsTerminal();
bool stderrIsTerminal();

// False when the text could not be written (say, the reader of a pipe went away).
bool printOut(const QString& text);
bool printErr(const QString& text);

// Asks on standard error and reads one line from standard input, handling events meanwhile
// (replies from the bus, Ctrl-C). True only for "y" or "yes"; false for anything else, at
// the end of input, and once `stop` answers true.
bool askYesNo(const QString& question, const std::function<bool()>& stop);

} // namespace console
