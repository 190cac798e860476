// relayctl: the window's bus procedures from a terminal, on the same engine.
#include "common/AppIdentity.h"
#include "common/StopSignals.h"
#include "ctl/Console.h"
#include "ctl/Relayctl.h"

#include <QCoreApplication>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A reader of the output that goes away must not cut a write short: the closing frames
    // still have to reach the modules.
    StopSignals::survivePipeReadersGoingAway();
    setApplicationIdentity();
    StandardConsole console;
    relayctl::Context context{console};
    return relayctl::run(QCoreApplication::arguments().mid(1), context);
}
