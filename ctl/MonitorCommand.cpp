// relayctl monitor [--time] [--reconnect]: received bytes as the receive log shows them,
// until Ctrl-C; with --reconnect a lost port is waited for and opened again, as the window does.
#include "common/StopSignals.h"
#include "ctl/Commands.h"
#include "ctl/Console.h"

#include "link/PortWatcher.h"

#include <QDir>
#include <QEventLoop>
#include <QTime>

namespace relayctl {

int monitorBus(const Invocation& call, Context& context)
{
    Console& console = context.console;
    const bool withTime = call.line.has(Option::Time);
    StopSignals stops;
    BusSession session(call.bus, context);
    if (!session.open())
        return noPort;
    console.printErr(QStringLiteral("正在接收 %1（Ctrl-C 结束）\n").arg(session.port().deviceName()));
    QEventLoop watching;
    bool atLineStart = true;
    session.showReplies([&](const QString& piece) {
        QString shown;
        if (piece == QLatin1String("\r\n")) {
            shown = QStringLiteral("\n");
            atLineStart = true;
        } else {
            if (atLineStart && withTime)
                shown = QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz "));
            shown += piece;
            atLineStart = false;
        }
        // A reader that went away (the end of a pipe to head, say) ends the watch.
        if (!console.printOut(shown))
            watching.quit();
    });
    int status = done;
    const bool reconnect = call.line.has(Option::Reconnect);
    PortWatcher waitingForIt;
    QObject::connect(&session.port(), &SerialPort::lost, &watching, [&] {
        if (!atLineStart)
            console.printOut(QStringLiteral("\n"));
        atLineStart = true;
        SerialPort& port = session.port();
        if (!reconnect) {
            console.printErr(QStringLiteral("\n%1\n").arg(port.closedReason()));
            status = notWritten;
            watching.quit();
            return;
        }
        console.printErr(QStringLiteral("%1，等待重新连接……\n").arg(port.closedReason()));
        waitingForIt.watch(port.lostPath(), port.lostDevice());
    });
    QObject::connect(&waitingForIt, &PortWatcher::returned, &watching, [&](const QString& path) {
        if (waitingForIt.reopen(session.port(), path))
            console.printErr(
                QStringLiteral("串口已重新连接：%1\n").arg(QDir::toNativeSeparators(path)));
    });
    QObject::connect(&stops, &StopSignals::stopRequested, &watching, &QEventLoop::quit);
    watching.exec();
    if (!atLineStart)
        console.printOut(QStringLiteral("\n"));
    return status;
}

} // namespace relayctl
