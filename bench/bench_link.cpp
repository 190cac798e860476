// How much the paced wait costs, how exact it is, how fast the receive log takes bytes, and
// what waiting for a lost port to come back costs.
#include "link/PortWatcher.h"
#include "link/PseudoTerminal.h"
#include "link/WaitWithEvents.h"
#include "app/ReceiveMonitor.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

namespace {

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void waitCost()
{
    // The way procedures use it: an 18 ms wait after each frame, then a longer pause.
    QElapsedTimer wall;
    const double cpuStart = cpuSeconds();
    wall.start();
    for (int round = 0; round < 10; ++round) {
        waitWithEvents(18);
        waitWithEvents(150);
    }
    waitWithEvents(1000);
    const double cpu = cpuSeconds() - cpuStart;
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    std::printf("waitWithEvents: %.4f CPU seconds per second over %.2f s (goal <= 0.02)\n",
                cpu / seconds, seconds);
}

void waitOvershoot()
{
    std::vector<double> overshootMs;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer clock;
        clock.start();
        waitWithEvents(20);
        overshootMs.push_back(double(clock.nsecsElapsed()) / 1e6 - 20.0);
    }
    std::sort(overshootMs.begin(), overshootMs.end());
    std::printf("20 ms wait overshoot: median %.3f ms, worst %.3f ms, shortest %.3f ms "
                "(200 waits)\n",
                overshootMs[overshootMs.size() / 2], overshootMs.back(), overshootMs.front());
}

void logAbsorption()
{
    WindowFixture f;
    if (!f.openPort()) {
        std::printf("receive log: the pseudo-terminal did not open\n");
        return;
    }
    ReceiveMonitor& monitor = f.window->receiveMonitor();
    // Enough bytes to fill the log (three characters each, plus line breaks).
    const int total = 7000;
    QByteArray stream(total, 0);
    for (int i = 0; i < total; ++i)
        stream[i] = char(i * 37);

    QElapsedTimer wall;
    const double cpuStart = cpuSeconds();
    wall.start();
    std::thread feeder([&] {
        for (int at = 0; at < total; at += 64) {
            f.bus.reply(stream.mid(at, 64));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    QElapsedTimer safety;
    safety.start();
    while (monitor.logLength() < ReceiveMonitor::capacity && safety.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    feeder.join();
    // Bytes shown: every piece is three characters; line breaks take two.
    const QString text = monitor.logText();
    const qsizetype shownBytes = (text.size() - text.count(QStringLiteral("\r\n")) * 2) / 3;
    std::printf("receive log: %lld bytes shown until the %d-character cap in %.3f s: "
                "%.0f bytes/s, %.1f CPU us per byte\n",
                static_cast<long long>(shownBytes), ReceiveMonitor::capacity, seconds,
                double(shownBytes) / seconds, cpu * 1e6 / double(shownBytes));
}

// Deliveries of one byte each, the worst case for the log: every byte is its own append.
void logSingleByteAppends()
{
    WindowFixture f;
    ReceiveMonitor& monitor = f.window->receiveMonitor();
    QElapsedTimer wall;
    const double cpuStart = cpuSeconds();
    wall.start();
    int bytes = 0;
    while (monitor.logLength() < ReceiveMonitor::capacity) {
        monitor.showReceivedByte(bytes & 0xFF);
        ++bytes;
        if (bytes % 13 == 0)
            monitor.appendToLog(QStringLiteral("\r\n")); // a line ended by the idle timer
    }
    const double seconds = double(wall.nsecsElapsed()) / 1e9;
    const double cpu = cpuSeconds() - cpuStart;
    std::printf("receive log, one byte per append: %d bytes in %.3f s: %.0f bytes/s, "
                "%.1f CPU us per byte\n",
                bytes, seconds, double(bytes) / seconds, cpu * 1e6 / double(bytes));
}

// A lost port waited for: a module's link left behind, its line gone, for ten seconds.
bool watcherCost()
{
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("COM1"));
    QString device;
    {
        PseudoTerminal gone;
        device = gone.slavePath();
        QFile::link(device, link);
    }
    PortWatcher watcher;
    watcher.watch(link, device);
    QElapsedTimer wall;
    const double cpuStart = cpuSeconds();
    wall.start();
    waitWithEvents(10000);
    const double cpu = cpuSeconds() - cpuStart;
    const double share = cpu / (double(wall.nsecsElapsed()) / 1e9);
    std::printf("waiting for a lost port: %.4f of a core, looking every %d ms (goal <= 0.01)\n",
                share, PortWatcher::intervalMs);
    return share <= 0.01;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    waitCost();
    waitOvershoot();
    logAbsorption();
    logSingleByteAppends();
    return watcherCost() ? 0 : 1;
}
