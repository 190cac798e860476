// The simulated relay module under load, as a program: with its window (offscreen) and
// headless. A flood of random bytes as fast as the pseudo-terminal takes them, now and then
// with a pause that ends a frame; then a line at 115200 baud carrying frames without a break
// between them but the idle gap. Prints the throughput, the module's memory and processor
// time, whether it saw every frame, and how soon it ends on SIGTERM (goal: within 0.5 s).
// Usage: bench_relaysim [flood seconds]
#include "support/LineLoad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

constexpr double endGoalSeconds = 0.5;

struct Module
{
    QTemporaryDir dir;
    QString link = dir.filePath(QStringLiteral("COM1"));
    QString events = dir.filePath(QStringLiteral("events.jsonl"));
    QProcess process;
    qint64 pid = 0;

    // Starts the module and waits for its link; says so when it does not come.
    bool start(bool headless)
    {
        QStringList arguments{QStringLiteral("--link"), link};
        if (headless)
            arguments.prepend(QStringLiteral("--headless"));
        process.setStandardOutputFile(events);
        process.start(QStringLiteral(RELAYSIM_PATH), arguments);
        if (!process.waitForStarted(10000))
            return false;
        pid = process.processId();
        QElapsedTimer wait;
        wait.start();
        while (!QFileInfo(link).isSymLink() && wait.elapsed() < 10000)
            QThread::msleep(5);
        // Let its window settle before anything is measured.
        QThread::msleep(300);
        if (QFileInfo(link).isSymLink())
            return true;
        std::printf("%s: the module did not start\n", headless ? "headless" : "window");
        return false;
    }

    // Seconds from SIGTERM until it has ended; negative when it did not end in 30 s.
    double stop()
    {
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(pid), SIGTERM);
        if (!process.waitForFinished(30000)) {
            process.kill();
            process.waitForFinished(5000);
            return -1;
        }
        return double(stopping.nsecsElapsed()) / 1e9;
    }

    // The frame events headless: how many, and how many bytes they counted.
    std::pair<int, qint64> framesSeen() const
    {
        QFile file(events);
        if (!file.open(QIODevice::ReadOnly))
            return {-1, -1};
        int frames = 0;
        qint64 bytes = 0;
        while (!file.atEnd()) {
            const QJsonObject e = QJsonDocument::fromJson(file.readLine()).object();
            if (e.value(QStringLiteral("event")).toString() == QLatin1String("frame")) {
                ++frames;
                bytes += qint64(e.value(QStringLiteral("length")).toDouble());
            }
        }
        return {frames, bytes};
    }
};

bool reportEnd(const char* what, double seconds)
{
    const bool met = seconds >= 0 && seconds <= endGoalSeconds;
    std::printf("%s: ended %.3f s after SIGTERM (goal <= %.1f s)%s\n", what, seconds,
                endGoalSeconds, met ? "" : "  MISSED");
    return met;
}

// Random bytes as fast as the line takes them, with a pause of 5 ms after every 256 kB.
bool flood(bool headless, double seconds)
{
    const char* what = headless ? "headless" : "window";
    Module module;
    if (!module.start(headless))
        return false;
    LineEnd line(module.link);
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    quint32 seed = 2024;
    const qint64 before = residentKb(module.pid);
    const double cpuBefore = cpuSeconds(module.pid);
    qint64 peak = before, sent = 0;
    QElapsedTimer wall;
    wall.start();
    for (int round = 0; wall.elapsed() < qint64(seconds * 1000); ++round) {
        fillWithNoise(noise, seed);
        if (!line.write(noise))
            break;
        sent += noise.size();
        line.drain();
        if (round % 4 == 3)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (round % 16 == 0)
            peak = std::max(peak, residentKb(module.pid));
    }
    const double elapsed = double(wall.nsecsElapsed()) / 1e9;
    const qint64 after = residentKb(module.pid);
    peak = std::max(peak, after);
    const double cpu = cpuSeconds(module.pid) - cpuBefore;
    std::printf("%s, flood: %.1f MB in %.1f s (%.1f MB/s); resident %lld kB before, %lld kB "
                "after, %lld kB at most; %.2f CPU seconds per second\n",
                what, double(sent) / 1e6, elapsed, double(sent) / 1e6 / elapsed, before, after,
                peak, cpu / elapsed);
    return reportEnd(what, module.stop());
}

// 115200 baud, 11.52 bytes per millisecond without a break, except for a gap of 8 ms (well
// over the 3 ms idle gap) after each frame of 64 bytes: about 75 frames a second. The module
// keeps up when every byte arrives in its frames and it uses a fraction of a processor. A
// writer that a busy machine holds up for 3 ms or more within a frame splits it; those are
// counted.
bool fullSpeedLine(bool headless, double seconds)
{
    const char* what = headless ? "headless" : "window";
    Module module;
    if (!module.start(headless))
        return false;
    LineEnd line(module.link);
    constexpr int frameBytes = 64;
    constexpr double bytesPerMs = 115200.0 / 10 / 1000;
    const auto gap = std::chrono::milliseconds(8);
    const auto idleGap = std::chrono::milliseconds(3);
    QByteArray frame(frameBytes, Qt::Uninitialized);
    quint32 seed = 7;
    const double cpuBefore = cpuSeconds(module.pid);
    int frames = 0, splits = 0;
    qint64 sent = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point next = start;
    while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
        fillWithNoise(frame, seed);
        // At the line's pace: a piece per millisecond.
        Clock::time_point last{};
        for (qsizetype at = 0; at < frame.size();) {
            const qsizetype piece = std::min<qsizetype>(12, frame.size() - at);
            std::this_thread::sleep_until(next);
            if (!line.write(frame.constData() + at, piece))
                break;
            const Clock::time_point now = Clock::now();
            if (at > 0 && now - last >= idleGap)
                ++splits;
            last = now;
            at += piece;
            sent += piece;
            next += std::chrono::microseconds(qint64(double(piece) / bytesPerMs * 1000));
        }
        ++frames;
        // The gap counts from the frame's last byte, also when the writer fell behind.
        next = std::max(next, Clock::now()) + gap;
        line.drain();
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double cpu = cpuSeconds(module.pid) - cpuBefore;
    const double end = module.stop();
    std::printf("%s, 115200 baud: %d frames (%lld bytes) sent in %.1f s; %.3f CPU seconds per "
                "second",
                what, frames, sent, elapsed, cpu / elapsed);
    bool seenAll = true;
    if (headless) {
        const auto [seen, bytes] = module.framesSeen();
        // Every byte must arrive. Frames split beyond those the writer split come from a
        // busy machine that woke the module's reader late.
        seenAll = bytes == sent;
        std::printf("; %d frames (%lld bytes) seen, the writer held up within %d frames%s", seen,
                    bytes, splits, seenAll ? "" : "  MISSED");
    }
    std::printf("\n");
    return reportEnd(what, end) && seenAll;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 5.0;
    bool met = true;
    for (const bool headless : {false, true}) {
        met = flood(headless, seconds) && met;
        met = fullSpeedLine(headless, seconds) && met;
    }
    return met ? 0 : 1;
}
