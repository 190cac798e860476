// A full page write (41 entries in use) through a pseudo-terminal, once from the window
// (offscreen) and once from relayctl. Prints how close each write comes to its pacing floor
// (the sum of the waits the modules are given) and how much processor it uses meanwhile.
// Every wait can only be lengthened by a machine that does not run the program on time, so a
// probe thread meanwhile notes how long the machine kept a plain 14 ms sleep waiting beyond
// its time; the figures are to be read against it. Usage: bench_pagewrite [rounds]
#include "app/ControlValues.h"
#include "common/HexText.h"
#include "config/ConfigFile.h"
#include "config/ConfigKeys.h"
#include "config/IniDocument.h"
#include "link/WaitWithEvents.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const double wallGoal = 1.01;
const double cpuGoal = 0.02;

QByteArray hexPair(int value)
{
    return QByteArray::number(value, 16).rightJustified(2, '0').toUpper();
}

// Realistic entries: every frame kind of area 1, 8 to 20 data bytes typed with blanks.
struct Page
{
    ConfigValues values;
    QByteArray expected; // every byte the write must put on the bus
    double floorSeconds = 0;
};

Page realisticPage()
{
    const char* kinds[] = {"1D", "1D", "2D", "3D", "4D"}; // by function index
    const char* parameters[] = {"00", "01", "FF", "FF", "FF"};
    Page page;
    // Before and after the learning start frame, after the area start frame; then the
    // closing frames: before the area end frame, after it, after the learning end frame.
    int floorMs = 20 + (18 + 200) + (18 + 200) + 200 + (18 + 200) + (18 + 100);
    page.expected = hexTextToBytes("FD66666666AAAAAADF") + hexTextToBytes("FD66666666AAABA1DF");
    for (int entry = 1; entry <= 41; ++entry) {
        const int relay = (entry - 1) % 16 + 1;
        const int function = (entry - 1) % 5; // 4 is "场景"
        const int byteCount = 8 + (entry * 7) % 13;
        QStringList typed;
        QByteArray data;
        for (int i = 0; i < byteCount; ++i) {
            const QByteArray pair = hexPair((entry * 31 + i * 17) % 256);
            typed.append(QString::fromLatin1(pair));
            data += pair;
        }
        const std::size_t i = std::size_t(entry - 1);
        page.values.relayIndex[i] = relay;
        page.values.functionIndex[i] = function;
        page.values.dataText[i] = typed.join(u' ');
        const QByteArray frame = "FDDF" + QByteArray(kinds[function]) +
                                 (function == 4 ? QByteArray("FF") : hexPair(relay)) +
                                 parameters[function] + hexPair(entry) + data;
        page.expected += hexTextToBytes(frame);
        floorMs += int(frame.size()) + 150;
    }
    page.expected += hexTextToBytes("FD66666666AAABB1DF") + hexTextToBytes("FD66666666AAAABBDF");
    page.floorSeconds = floorMs / 1000.0;
    return page;
}

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Sleeps 14 ms again and again, adding up every overshoot beyond 2 ms: time the machine did not
// give back when asked, which any wait of the write may have suffered as well.
class StallProbe
{
public:
    StallProbe()
        : m_thread([this] {
              using namespace std::chrono;
              while (!m_stop) {
                  const auto start = Clock::now();
                  std::this_thread::sleep_for(milliseconds(14));
                  const double late = duration<double>(Clock::now() - start).count() - 0.014;
                  if (late > 0.002)
                      m_stalled += late;
              }
          })
    {
    }
    ~StallProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    double stalledSeconds() const { return m_stalled; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<double> m_stalled{0};
    std::thread m_thread;
};

double cpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Round
{
    double wall = 0;
    double cpu = 0;
    double stalled = 0; // what the probe saw the machine hold back meanwhile
    bool framesRight = false;
};

// From the click to its return; the confirmation is answered at once.
Round windowRound(const Page& page)
{
    WindowFixture f;
    Round round;
    if (!f.openPort())
        return round;
    applyConfigValues(page.values, f.window->learningTable(),
                      *f.find<QLineEdit>(QStringLiteral("编辑框1")),
                      *f.find<QLineEdit>(QStringLiteral("编辑框2")));
    // A technician's window has been shown and painted long before the click.
    waitWithEvents(1000);
    f.bus.clearReceived();
    // The window's thread does all of the window's work, port included; the bus's reader
    // thread belongs to the bench.
    const double cpuBefore = threadCpuSeconds();
    const StallProbe probe;
    const Clock::time_point clicked = Clock::now();
    f.click(QStringLiteral("按钮001"));
    round.wall = seconds(Clock::now() - clicked);
    round.cpu = threadCpuSeconds() - cpuBefore;
    round.stalled = probe.stalledSeconds();
    f.bus.waitForBytes(page.expected.size(), 10000);
    round.framesRight = f.bus.received() == page.expected;
    return round;
}

// From starting the program to its end, start-up and loading the file included.
Round relayctlRound(const Page& page)
{
    QTemporaryDir folder;
    IniDocument document;
    writeConfigValues(document, page.values);
    const QString file = folder.filePath(QStringLiteral("page.tvkcf"));
    QString reason;
    Round round;
    if (!writeIniFile(file, document, &reason))
        return round;
    PtyBus bus;
    QProcess relayctl;
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    const StallProbe probe;
    const Clock::time_point started = Clock::now();
    relayctl.start(QStringLiteral(RELAYCTL_PATH),
                   {QStringLiteral("write"), file, QStringLiteral("--area"), QStringLiteral("1"),
                    QStringLiteral("--yes"), QStringLiteral("--device"), bus.slavePath()});
    relayctl.waitForFinished(60000);
    round.wall = seconds(Clock::now() - started);
    round.cpu = cpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    round.stalled = probe.stalledSeconds();
    bus.waitForBytes(page.expected.size(), 10000);
    round.framesRight = relayctl.exitCode() == 0 && bus.received() == page.expected;
    return round;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, QByteArray(argv[1]).toInt()) : 5;
    const Page page = realisticPage();

    std::printf("page write, 41 entries in use, through a pty; floor %.3f s (goals: wall/floor "
                "<= %.2f, cpu/wall <= %.2f)\n",
                page.floorSeconds, wallGoal, cpuGoal);
    bool allMet = true;
    for (const auto& [name, run] :
         {std::pair{"window", &windowRound}, std::pair{"relayctl", &relayctlRound}}) {
        std::vector<double> ratios;
        std::vector<double> cpuShares;
        for (int i = 1; i <= rounds; ++i) {
            const Round r = run(page);
            const double ratio = r.wall / page.floorSeconds;
            const double cpuShare = r.wall > 0 ? r.cpu / r.wall : 0;
            std::printf("%-8s round %d: %.3f s, wall/floor %.4f, cpu/wall %.4f; machine stalls "
                        "seen meanwhile %.3f s%s\n",
                        name, i, r.wall, ratio, cpuShare, r.stalled,
                        r.framesRight ? "" : "  (FRAMES WRONG)");
            ratios.push_back(ratio);
            cpuShares.push_back(cpuShare);
            allMet = allMet && r.framesRight;
        }
        std::sort(ratios.begin(), ratios.end());
        std::sort(cpuShares.begin(), cpuShares.end());
        const std::size_t middle = ratios.size() / 2;
        const bool met = ratios[middle] <= wallGoal && cpuShares[middle] <= cpuGoal;
        std::printf("%-8s wall/floor best %.4f median %.4f worst %.4f; cpu/wall best %.4f median "
                    "%.4f worst %.4f: %s (median)\n",
                    name, ratios.front(), ratios[middle], ratios.back(), cpuShares.front(),
                    cpuShares[middle], cpuShares.back(), met ? "goals met" : "GOAL MISSED");
        allMet = allMet && met;
    }
    return allMet ? 0 : 1;
}
