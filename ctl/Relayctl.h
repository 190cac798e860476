#pragma once

#include "ctl/Context.h"

#include <QStringList>

// relayctl as a library: the window's bus procedures, driven from a command line.
namespace relayctl {

// Runs one command line (the program's arguments, without its own name) to its end, and
// answers the exit status.
int run(const QStringList& arguments, Context& context);

} // namespace relayctl
