// relayctl: the window's bus procedures from a terminal, on the same engine.
#include "common/AppIdentity.h"
#include "common/DataFolder.h"
#include "common/LearningAreas.h"
#include "common/NumberText.h"
#include "common/StopSignals.h"
#include "config/ConfigKeeper.h"
#include "config/ConfigKeys.h"
#include "ctl/Console.h"
#include "ctl/TerminalHost.h"
#include "link/PortLocator.h"
#include "link/ReceiveLines.h"
#include "link/SerialPort.h"
#include "link/WaitWithEvents.h"
#include "protocol/EntryEncoding.h"
#include "protocol/Frames.h"
#include "protocol/Procedures.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <optional>
#include <vector>

using console::printErr;
using console::printOut;

namespace {

// Exit statuses, as documented in --help and the README.
enum Exit {
    done = 0,
    rejected = 1,   // data refused: nothing was sent
    usage = 2,      // the command line is wrong, or a question could not be asked
    noPort = 3,     // the port could not be opened
    notWritten = 4, // the port was lost or a frame was not written
    interrupted = 130,
};

const char* const helpText =
    R"(relayctl — 继电器模块配置工具的命令行程序（与窗口程序使用同一套总线流程）

用法：
  relayctl check FILE                      检查配置文件：列出每条有误的数据，并统计每个学习区将写入的条数
  relayctl write FILE --area 1|2|3|all     写入学习区（与窗口的“本页写入模块”相同的帧和等待）
  relayctl erase --area 1|2|3              擦除模块学习区（3 为状态反馈区）
  relayctl netconfig                       重置并进入配网状态（总线上所有模块）
  relayctl panel                           生成开关面板
  relayctl mode 0|1|2                      设置干接点模式：0 复位开关，1 船型开关，2 传感器
  relayctl send HEXTEXT                    发送测试数据（十六进制，可含空格）
  relayctl monitor [--time]                显示收到的字节（十六进制，每段空闲 11 ms 为一行），Ctrl-C 结束
  relayctl ports                           显示每个端口号对应的设备，以及读取的 ports 文件夹

使用总线的命令都可以加：
  --port N       端口号，与窗口的编号相同（数据文件夹 ports/COM<N> 链接优先）；默认 1
  --device PATH  直接指定串口设备，例如 /dev/ttyUSB0
  --baud B       波特率，默认 9600
  --yes          不询问，直接确认（没有终端时必须加）
  --listen MS    流程结束后继续显示收到的字节 MS 毫秒（默认 0）

确认：写入、擦除、配网、面板和模式命令会像窗口一样先询问（y/N）。没有终端又没有 --yes 时，
命令在任何帧发出之前拒绝执行。写入过程中按 Ctrl-C：停止写入剩余条目，发送区域结束帧和学习结束帧
（模块退出学习状态）后退出；再按一次 Ctrl-C 立即退出。

标准输出是接收记录（与窗口的接收框相同）；提示、进度和错误写到标准错误。

退出状态：
  0    完成（或在确认时回答了 N）
  1    数据有误，未发送任何内容（也包括无法读取的配置文件）
  2    命令行有误，或需要确认却没有终端
  3    无法打开串口
  4    串口断开或有帧未写入
  130  被 Ctrl-C 中断（monitor 以 Ctrl-C 结束时为 0）
)";

struct BusOptions
{
    std::optional<int> port;
    QString device;
    int baud = 9600;
    bool assumeYes = false;
    int listenMs = 0;
};

int usageError(const QString& message)
{
    printErr(QStringLiteral("relayctl：%1\n请用 relayctl --help 查看用法。\n").arg(message));
    return usage;
}

// A whole positive number, or nothing.
std::optional<int> positiveNumber(const QString& text)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < 1)
        return std::nullopt;
    return value;
}

// "1", "2", "3", or with `allowAll` also "all" (every area, in order).
std::optional<std::vector<int>> areasFrom(const QString& text, bool allowAll)
{
    if (allowAll && text == QLatin1String("all"))
        return std::vector<int>{1, 2, 3};
    const std::optional<int> area = positiveNumber(text);
    if (!area || *area > learning::areaCount)
        return std::nullopt;
    return std::vector<int>{*area};
}

QString areaCaption(int area)
{
    return QString::fromUtf16(learning::area(area).pageCaption);
}

// The file as the window loads it. A missing file is refused here: the window would start
// from an empty table, but writing one to the modules is never what was meant.
std::optional<ConfigValues> loadTable(const QString& path)
{
    TableFile table = readTableFile(path);
    if (!table.message.isEmpty())
        printErr(table.message + QStringLiteral("\n"));
    if (table.values)
        clampToChoices(*table.values);
    return table.values;
}

encoding::EntryValues entryOf(const ConfigValues& values, int number)
{
    const std::size_t i = std::size_t(number - 1);
    return {number, values.relayIndex[i], values.functionIndex[i], values.dataText[i]};
}

// Every entry of the areas whose text the page write would refuse, reported on `print`.
// Answers how many there are.
int reportRejected(const ConfigValues& values, const std::vector<int>& areas,
                   bool (*print)(const QString&))
{
    int count = 0;
    for (const int area : areas) {
        const learning::Area& shape = learning::area(area);
        for (int entry = shape.firstEntry(); entry <= shape.lastEntry(); ++entry) {
            const QString text = values.dataText[std::size_t(entry - 1)];
            const QString problem = encoding::dataTextProblem(text);
            if (problem.isEmpty())
                continue;
            ++count;
            // The window's message is its reason, a line break and the text as typed.
            const QString reason = problem.left(problem.indexOf(QStringLiteral("\r\n")));
            print(QStringLiteral("第%1条（%2）：%3：“%4”\n")
                      .arg(entry)
                      .arg(areaCaption(area), reason, text));
        }
    }
    return count;
}

int runCheck(const QString& path)
{
    const std::optional<ConfigValues> values = loadTable(path);
    if (!values)
        return rejected;
    printOut(QStringLiteral("配置文件：%1\n").arg(QDir::toNativeSeparators(path)));
    const int problems = reportRejected(*values, {1, 2, 3}, &printOut);
    for (int area = 1; area <= learning::areaCount; ++area) {
        const learning::Area& shape = learning::area(area);
        int sent = 0;
        for (int entry = shape.firstEntry(); entry <= shape.lastEntry(); ++entry)
            sent += encoding::encodeLearningEntry(area, entryOf(*values, entry)).leftOut ? 0 : 1;
        printOut(QStringLiteral("%1：将写入 %2 条\n").arg(areaCaption(area)).arg(sent));
    }
    if (problems > 0) {
        printOut(QStringLiteral("共 %1 条数据有误，未能写入\n").arg(problems));
        return rejected;
    }
    printOut(QStringLiteral("数据全部有效\n"));
    return done;
}

// The port opened for a command, with received bytes shown as the receive log shows them.
class BusSession
{
public:
    explicit BusSession(const BusOptions& options)
        : m_options(options), m_locator(portsFolder(defaultDataFolder())),
          m_port([this](int number) {
              return m_options.device.isEmpty() ? m_locator.deviceFor(number) : m_options.device;
          })
    {
    }

    // Opens the port (one silent retry, as the window does); says why not on failure.
    bool open()
    {
        m_port.setPortNumber(m_options.port.value_or(1));
        m_port.setBaudRate(m_options.baud);
        if (m_port.start() || m_port.start())
            return true;
        printErr(QStringLiteral("无法打开串口：%1\n").arg(m_port.lastFailure()));
        return false;
    }

    // Shows what arrives through the host, between the procedure's own log lines.
    void showRepliesThrough(TerminalHost& host)
    {
        QObject::connect(&m_lines, &ReceiveLines::text, &m_lines,
                         [&host](const QString& piece) { host.appendLog(piece); });
        QObject::connect(&m_port, &SerialPort::deliveryArrived, &m_lines,
                         &ReceiveLines::showReceivedBytes);
    }

    // After a procedure: replies keep being shown for --listen milliseconds.
    void listen(const StopSignals& stops)
    {
        waitWithEvents(m_options.listenMs, [&] { return stops.received() || !m_port.isOpen(); });
        // A line begun is ended, as the idle timer would.
        waitWithEvents(ReceiveLines::idleIntervalMs + 1);
    }

    SerialPort& port() { return m_port; }

private:
    BusOptions m_options;
    PortLocator m_locator;
    SerialPort m_port;
    QTimer m_idleTimer;
    ReceiveLines m_lines{&m_idleTimer};
};

int exitFor(BusProcedures::Outcome outcome, const BusProcedures& procedures, TerminalHost& host)
{
    using Outcome = BusProcedures::Outcome;
    host.finish();
    switch (outcome) {
    case Outcome::Done:
        // A Ctrl-C that came once the last frame was on its way changed nothing: the
        // procedure finished, and saying "interrupted" would hide that it did.
        return done;
    case Outcome::Declined:
        printErr(QStringLiteral("已取消\n"));
        return host.interrupted() ? interrupted : done;
    case Outcome::Rejected:
        return rejected;
    case Outcome::Failed:
        // The log line saying so went to standard output; a technician who sent that to a
        // file still learns on the terminal why the procedure stopped.
        if (!console::stdoutIsTerminal())
            printErr(procedures.failureLine() + QStringLiteral("\n"));
        return notWritten;
    case Outcome::Interrupted:
    case Outcome::Abandoned:
        printErr(QStringLiteral("已中断\n"));
        return interrupted;
    }
    return notWritten;
}

// Runs `procedure` on an opened port with a terminal host; `table` is what entries are read
// from. `asks` tells whether the procedure asks for confirmation.
template <typename Procedure>
int runOnBus(const BusOptions& options, ConfigValues& table, bool asks, Procedure procedure)
{
    if (asks && !options.assumeYes && !console::stdinIsTerminal())
        return usageError(QStringLiteral("需要确认，但没有终端可以回答：请加 --yes"));
    StopSignals stops;
    BusSession session(options);
    if (!session.open())
        return noPort;
    TerminalHost host(session.port(), table, stops, options.assumeYes);
    session.showRepliesThrough(host);
    BusProcedures procedures(host);
    const int status = procedure(procedures, host);
    if (status == done)
        session.listen(stops);
    host.finish();
    return status;
}

int runWrite(const QString& path, const std::vector<int>& areas, const BusOptions& options)
{
    std::optional<ConfigValues> values = loadTable(path);
    if (!values)
        return rejected;
    // Refused before anything goes on the bus, whichever area a refused text is in.
    if (reportRejected(*values, areas, &printErr) > 0) {
        printErr(QStringLiteral("配置文件有误，未写入任何内容：%1\n")
                     .arg(QDir::toNativeSeparators(path)));
        return rejected;
    }
    return runOnBus(options, *values, true, [&](BusProcedures& procedures, TerminalHost& host) {
        for (const int area : areas) {
            if (host.interrupted()) {
                printErr(QStringLiteral("已中断：%1及之后的学习区未写入\n").arg(areaCaption(area)));
                return int(interrupted);
            }
            host.setContext(areaCaption(area));
            const BusProcedures::Outcome outcome = procedures.writeLearningPage(area);
            if (outcome == BusProcedures::Outcome::Interrupted) {
                host.finish();
                printErr(QStringLiteral("已中断：%1 已写入 %2 条，模块已退出学习状态\n")
                             .arg(areaCaption(area))
                             .arg(procedures.entriesSent()));
                return int(interrupted);
            }
            if (outcome != BusProcedures::Outcome::Done)
                return exitFor(outcome, procedures, host);
            host.finish();
            printErr(QStringLiteral("%1：已写入 %2 条\n")
                         .arg(areaCaption(area))
                         .arg(procedures.entriesSent()));
        }
        // Every area asked for was written, whenever a Ctrl-C came during the last one's
        // closing frames.
        return int(done);
    });
}

int runMonitor(const BusOptions& options, bool withTime)
{
    StopSignals stops;
    BusSession session(options);
    if (!session.open())
        return noPort;
    printErr(QStringLiteral("正在接收 %1（Ctrl-C 结束）\n").arg(session.port().deviceName()));
    QTimer idleTimer;
    ReceiveLines lines(&idleTimer);
    bool atLineStart = true;
    QObject::connect(&lines, &ReceiveLines::text, &lines, [&](const QString& piece) {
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
        if (!printOut(shown))
            QCoreApplication::exit();
    });
    QObject::connect(&session.port(), &SerialPort::deliveryArrived, &lines,
                     &ReceiveLines::showReceivedBytes);
    int status = done;
    QObject::connect(&session.port(), &SerialPort::lost, &lines, [&] {
        printErr(QStringLiteral("\n%1\n").arg(session.port().closedReason()));
        status = notWritten;
        QCoreApplication::exit();
    });
    QObject::connect(&stops, &StopSignals::stopRequested, &lines, [] { QCoreApplication::exit(); });
    QCoreApplication::exec();
    if (!atLineStart)
        printOut(QStringLiteral("\n"));
    return status;
}

int runPorts()
{
    const QString dataFolder = defaultDataFolder();
    const QString ports = portsFolder(dataFolder);
    printOut(QStringLiteral("数据文件夹：%1\n").arg(QDir::toNativeSeparators(dataFolder)));
    printOut(QStringLiteral("端口链接文件夹：%1%2\n")
                 .arg(QDir::toNativeSeparators(ports),
                      QFileInfo(ports).isDir() ? QString() : QStringLiteral("（不存在）")));
    printOut(PortLocator(ports).describeMapping() + QStringLiteral("\n"));
    return done;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    // A reader of the output that goes away must not cut a write short: the closing frames
    // still have to reach the modules.
    StopSignals::survivePipeReadersGoingAway();
    setApplicationIdentity();

    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")}, {});
    const QCommandLineOption versionOption(QStringLiteral("version"), {});
    const QCommandLineOption areaOption(QStringLiteral("area"), {}, QStringLiteral("N"));
    const QCommandLineOption portOption(QStringLiteral("port"), {}, QStringLiteral("N"));
    const QCommandLineOption deviceOption(QStringLiteral("device"), {}, QStringLiteral("PATH"));
    const QCommandLineOption baudOption(QStringLiteral("baud"), {}, QStringLiteral("B"));
    const QCommandLineOption yesOption(QStringLiteral("yes"), {});
    const QCommandLineOption timeOption(QStringLiteral("time"), {});
    const QCommandLineOption listenOption(QStringLiteral("listen"), {}, QStringLiteral("MS"));
    parser.addOptions({helpOption, versionOption, areaOption, portOption, deviceOption, baudOption,
                       yesOption, timeOption, listenOption});
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        printOut(QString::fromUtf8(helpText));
        return done;
    }
    if (parser.isSet(versionOption)) {
        printOut(QStringLiteral("relayctl %1\n").arg(QCoreApplication::applicationVersion()));
        return done;
    }

    const QStringList arguments = parser.positionalArguments();
    if (arguments.isEmpty())
        return usageError(QStringLiteral("缺少命令"));
    const QString command = arguments.first();
    const QStringList rest = arguments.mid(1);

    BusOptions bus;
    if (parser.isSet(portOption)) {
        bus.port = positiveNumber(parser.value(portOption));
        if (!bus.port)
            return usageError(QStringLiteral("端口号应为正整数：%1").arg(parser.value(portOption)));
    }
    bus.device = parser.value(deviceOption);
    if (bus.port && !bus.device.isEmpty())
        return usageError(QStringLiteral("--port 与 --device 只能用一个"));
    if (parser.isSet(baudOption)) {
        const std::optional<int> baud = positiveNumber(parser.value(baudOption));
        if (!baud)
            return usageError(QStringLiteral("波特率应为正整数：%1").arg(parser.value(baudOption)));
        bus.baud = *baud;
    }
    if (parser.isSet(listenOption)) {
        bool ok = false;
        bus.listenMs = parser.value(listenOption).toInt(&ok);
        if (!ok || bus.listenMs < 0)
            return usageError(
                QStringLiteral("--listen 应为毫秒数：%1").arg(parser.value(listenOption)));
    }
    bus.assumeYes = parser.isSet(yesOption);

    const auto expectArguments = [&](int count) { return rest.size() == count; };
    const auto areasOption = [&](bool allowAll) -> std::optional<std::vector<int>> {
        if (!parser.isSet(areaOption))
            return std::nullopt;
        return areasFrom(parser.value(areaOption), allowAll);
    };
    ConfigValues noTable;

    if (command == QLatin1String("check")) {
        if (!expectArguments(1))
            return usageError(QStringLiteral("check 需要一个配置文件"));
        return runCheck(rest.first());
    }
    if (command == QLatin1String("write")) {
        if (!expectArguments(1))
            return usageError(QStringLiteral("write 需要一个配置文件"));
        const std::optional<std::vector<int>> areas = areasOption(true);
        if (!areas)
            return usageError(QStringLiteral("write 需要 --area 1、2、3 或 all"));
        return runWrite(rest.first(), *areas, bus);
    }
    if (command == QLatin1String("erase")) {
        const std::optional<std::vector<int>> areas = areasOption(false);
        if (!expectArguments(0) || !areas)
            return usageError(QStringLiteral("erase 需要 --area 1、2 或 3"));
        const int area = areas->front();
        return runOnBus(bus, noTable, true, [&](BusProcedures& procedures, TerminalHost& host) {
            host.setContext(areaCaption(area));
            return exitFor(procedures.eraseLearningArea(area), procedures, host);
        });
    }
    const auto runCommand = [&](const std::function<BusProcedures::Outcome(BusProcedures&)>& run) {
        return runOnBus(bus, noTable, true, [&](BusProcedures& procedures, TerminalHost& host) {
            return exitFor(run(procedures), procedures, host);
        });
    };
    if (command == QLatin1String("netconfig") && expectArguments(0))
        return runCommand([](BusProcedures& p) { return p.enterNetworkConfigMode(); });
    if (command == QLatin1String("panel") && expectArguments(0))
        return runCommand([](BusProcedures& p) { return p.generateSwitchPanel(); });
    if (command == QLatin1String("mode")) {
        QStringList modes; // "0", "1", "2": the mode selector's indices
        for (int mode = 0; mode < frames::modeCount; ++mode)
            modes.append(QString::number(mode));
        const qsizetype mode = expectArguments(1) ? modes.indexOf(rest.first()) : -1;
        if (mode < 0)
            return usageError(
                QStringLiteral("mode 需要 0（%1）、1（%2）或 2（%3）")
                    .arg(frames::modeNames[0], frames::modeNames[1], frames::modeNames[2]));
        return runCommand(
            [mode](BusProcedures& p) { return p.setContactMode([mode] { return int(mode); }); });
    }
    if (command == QLatin1String("send")) {
        if (rest.isEmpty())
            return usageError(QStringLiteral("send 需要要发送的十六进制数据"));
        // Blanks are allowed as in the test box, also as separate arguments.
        const QString typed = rest.join(u' ').toUpper();
        // Refused before the port is opened, as a file's texts are.
        if (const QString problem = encoding::dataTextProblem(typed); !problem.isEmpty()) {
            printErr(forTerminal(problem) + QStringLiteral("\n"));
            return rejected;
        }
        return runOnBus(bus, noTable, false, [&](BusProcedures& procedures, TerminalHost& host) {
            return exitFor(procedures.sendTestText(typed), procedures, host);
        });
    }
    if (command == QLatin1String("monitor") && expectArguments(0))
        return runMonitor(bus, parser.isSet(timeOption));
    if (command == QLatin1String("ports") && expectArguments(0))
        return runPorts();
    return usageError(QStringLiteral("未知命令或参数：%1").arg(arguments.join(u' ')));
}
