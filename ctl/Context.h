#pragma once

#include "common/DataFolder.h"
#include "link/WaitWithEvents.h"

#include <QString>

#include <functional>

class Console;

namespace relayctl {

// What every command answers, as --help, the manual page and the README tell it.
enum ExitStatus {
    done = 0,
    rejected = 1,   // data refused: nothing was sent
    usage = 2,      // the command line is wrong, or a question could not be asked
    noPort = 3,     // the port could not be opened
    notWritten = 4, // the port was lost or a frame was not written
    interrupted = 130,
};

// Lets at least `milliseconds` pass while events are handled; `stop` may end it early.
using Wait = std::function<void(int milliseconds, const StopRequest& stop)>;

// What a command runs with: the program's own terminal, clock and data folder, or the tests'.
struct Context
{
    Console& console;
    // How the procedures' waits and the listening after them pass.
    Wait wait = waitWithEvents;
    // Its ports/ folder names the devices of port numbers.
    QString dataFolder = defaultDataFolder();
};

// Says what is wrong with the command line, and where the usage is; answers `usage`.
int usageError(Console& console, const QString& message);

} // namespace relayctl
