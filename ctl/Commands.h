#pragma once

#include "ctl/BusSession.h"
#include "ctl/CommandLine.h"
#include "ctl/Context.h"

#include <QStringList>

// relayctl's commands, one handler each, as the command table in Relayctl.cpp calls them once
// the command line has been checked against what the command takes.
namespace relayctl {

// What a command is given.
struct Invocation
{
    CommandLine line; // its name, its arguments and its own options (--area, --time)
    BusOptions bus;   // how to reach the bus, for the commands that use it
};

int checkTable(const Invocation& call, Context& context);
int writeAreas(const Invocation& call, Context& context);
int eraseArea(const Invocation& call, Context& context);
int enterNetworkConfig(const Invocation& call, Context& context);
int generatePanel(const Invocation& call, Context& context);
int setMode(const Invocation& call, Context& context);
int sendText(const Invocation& call, Context& context);
int monitorBus(const Invocation& call, Context& context);
int showPorts(const Invocation& call, Context& context);

// "0（复位开关）、1（船型开关）或 2（传感器）": what `mode` takes.
QString modeChoices();

} // namespace relayctl
