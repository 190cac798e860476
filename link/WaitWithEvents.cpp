#include "link/WaitWithEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

void waitWithEvents(int milliseconds, const StopRequest& stop)
{
    if (milliseconds <= 0)
        return;
    const qint64 wanted = qint64(milliseconds) * 1000000;
    QElapsedTimer clock; // monotonic
    clock.start();
    // The timer only wakes the dispatcher when nothing else does; its own tick does nothing.
    QTimer wake;
    wake.setSingleShot(true);
    wake.setTimerType(Qt::PreciseTimer);
    for (;;) {
        const qint64 remaining = wanted - clock.nsecsElapsed();
        if (remaining <= 0)
            return;
        if (stop && stop())
            return;
        if (!wake.isActive())
            wake.start(int((remaining + 999999) / 1000000));
        // Straight to the dispatcher: a nested QEventLoop would be ended by a quit request,
        // which belongs to the main loop.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}
