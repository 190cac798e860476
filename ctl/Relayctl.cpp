// relayctl's entry: the command table, the help built from it, and the dispatch.
#include "ctl/Relayctl.h"

#include "ctl/Commands.h"
#include "ctl/Console.h"

#include <QCoreApplication>

#include <algorithm>
#include <limits>

namespace relayctl {

namespace {

// The options a command takes besides --help and --version.
enum Takes : unsigned {
    // Bits ORed together in a row's `takes`. optionsOf turns each bit into the options misfit
    // accepts, so a new group needs a bit here and a branch there.
    noOptions = 0,
    areaOption = 1u << 0, // --area
    busOptions = 1u << 1, // --port, --device, --baud, --yes, --listen
    timeOption = 1u << 2, // --time
    reconnectOption = 1u << 3, // --reconnect
};

// The `mostArguments` of send, whose hex text may be split over any number of arguments; misfit's
// surplus check then never refuses it.
constexpr int anyNumber = std::numeric_limits<int>::max();

// One row of the command table. `leastArguments` and `mostArguments` bound, inclusively, the
// positional arguments after the name.
struct Command
{
    const char16_t* name;
    const char16_t* usage; // what follows the name, as --help shows it
    QString summary;
    int leastArguments;
    int mostArguments;
    unsigned takes;
    int (*handler)(const Invocation&, Context&);
};

// Built once, on the first call. Row order is both the order --help lists the commands in and the
// order commandNamed searches them in.
const std::vector<Command>& commands()
{
    // clang-format off
    static const std::vector<Command> table = {
        {u"check",     u"FILE",                  QStringLiteral("检查配置文件：列出每条有误的数据，并统计每个学习区将写入的条数"),
         1, 1, noOptions, checkTable},
        {u"write",     u"FILE --area 1|2|3|all", QStringLiteral("写入学习区（与窗口的“本页写入模块”相同的帧和等待）"),
         1, 1, areaOption | busOptions, writeAreas},
        {u"erase",     u"--area 1|2|3",          QStringLiteral("擦除模块学习区（3 为状态反馈区）"),
         0, 0, areaOption | busOptions, eraseArea},
        {u"netconfig", u"",                      QStringLiteral("重置并进入配网状态（总线上所有模块）"),
         0, 0, busOptions, enterNetworkConfig},
        {u"panel",     u"",                      QStringLiteral("生成开关面板"),
         0, 0, busOptions, generatePanel},
        {u"mode",      u"0|1|2",                 QStringLiteral("设置干接点模式：%1").arg(modeChoices()),
         1, 1, busOptions, setMode},
        {u"send",      u"HEXTEXT",               QStringLiteral("发送测试数据（十六进制，可含空格）"),
         1, anyNumber, busOptions, sendText},
        {u"monitor",   u"[--time] [--reconnect]", QStringLiteral("显示收到的字节（十六进制，每段空闲 11 ms 为一行），Ctrl-C 结束；"
                                                                  "--reconnect：串口断开后等待同一设备回来并重新打开"),
         0, 0, busOptions | timeOption | reconnectOption, monitorBus},
        {u"ports",     u"",                      QStringLiteral("显示每个端口号对应的设备，以及读取的 ports 文件夹"),
         0, 0, noOptions, showPorts},
    };
    // clang-format on
    return table;
}

// The options of each group of the table.
std::vector<Option> optionsOf(unsigned takes)
{
    std::vector<Option> options;
    if (takes & areaOption)
        options.push_back(Option::Area);
    if (takes & busOptions)
        options.insert(options.end(),
                       {Option::Port, Option::Device, Option::Baud, Option::Yes, Option::Listen});
    if (takes & timeOption)
        options.push_back(Option::Time);
    if (takes & reconnectOption)
        options.push_back(Option::Reconnect);
    return options;
}

QString usageLine(const Command& command)
{
    const QString usage = QString::fromUtf16(command.usage);
    // A space is added only when there is a usage: "relayctl netconfig", but "relayctl check
    // FILE".
    return QStringLiteral("relayctl %1%2")
        .arg(QString::fromUtf16(command.name), usage.isEmpty() ? QString() : u' ' + usage);
}

QString helpText()
{
    QString text = QStringLiteral("relayctl — 继电器模块配置工具的命令行程序（与窗口程序使用同一套总线流程）\n\n"
                                  "用法：\n");
    for (const Command& command : commands())
        text += QStringLiteral("  %1%2\n").arg(usageLine(command).leftJustified(41),
                                               command.summary);
    text += QStringLiteral(R"(
使用总线的命令都可以加：
  --port N       端口号，与窗口的编号相同（数据文件夹 ports/COM<N> 链接优先）；默认 1
  --device PATH  直接指定串口设备，例如 /dev/ttyUSB0
  --baud B       波特率，默认 9600
  --yes          不询问，直接确认（没有终端时必须加）
  --listen MS    流程结束后继续显示收到的字节 MS 毫秒（默认 0）
数字只用十进制数字 0-9 书写；每个选项只能给一次。

确认：写入、擦除、配网、面板和模式命令会像窗口一样先询问（y/N）。没有终端又没有 --yes 时，
命令在任何帧发出之前拒绝执行。写入过程中按 Ctrl-C：停止写入剩余条目，发送区域结束帧和学习结束帧
（模块退出学习状态）后退出；再按一次 Ctrl-C 立即退出。

标准输出是接收记录（与窗口的接收框相同）；提示、进度和错误写到标准错误。

退出状态：
  0    完成（或在确认时回答了 N）
  1    数据有误，未发送任何内容（也包括无法读取的配置文件）
  2    命令行有误，或需要确认却没有终端
  3    无法打开串口
  4    串口断开或有帧未写入（monitor --reconnect 断开后继续等待，不以 4 结束）
  130  被 Ctrl-C 中断（monitor 以 Ctrl-C 结束时为 0）
)");
    return text;
}

// Linear search over the table, comparing the exact name. nullptr means the command is unknown.
const Command* commandNamed(const QString& name)
{
    for (const Command& command : commands())
        if (name == QStringView(command.name))
            return &command;
    return nullptr;
}

// Why the command line does not fit the command, empty when it does.
QString misfit(const Command& command, const CommandLine& line)
{
    const std::vector<Option> taken = optionsOf(command.takes);
    // Each given option must be in the command's groups; the first one that is not is named in the
    // answer.
    for (const auto& [option, given] : line.options) {
        if (std::find(taken.begin(), taken.end(), option) == taken.end())
            return QStringLiteral("%1 不接受选项 %2").arg(line.command, optionName(option));
    }
    const qsizetype count = line.arguments.size();
    if (count < command.leastArguments)
        return QStringLiteral("缺少参数。用法：%1").arg(usageLine(command));
    // Example: "check a b" has 2 arguments against a most of 1, so mid(1) names "b" as the
    // surplus.
    if (count > command.mostArguments)
        return QStringLiteral("多余的参数：“%1”。用法：%2")
            .arg(line.arguments.mid(command.mostArguments).join(u' '), usageLine(command));
    return {};
}

} // namespace

int usageError(Console& console, const QString& message)
{
    console.printErr(QStringLiteral("relayctl：%1\n请用 relayctl --help 查看用法。\n").arg(message));
    return usage;
}

int run(const QStringList& arguments, Context& context)
{
    Console& console = context.console;
    // A parse problem is reported before anything else, even before --help.
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.problem.isEmpty())
        return usageError(console, parsed.problem);
    const CommandLine& line = parsed.line;
    // --help and --version are honoured before the command is looked up, so they work with no
    // command and even next to an unknown one.
    if (line.has(Option::Help)) {
        console.printOut(helpText());
        return done;
    }
    if (line.has(Option::Version)) {
        console.printOut(QStringLiteral("relayctl %1\n").arg(QCoreApplication::applicationVersion()));
        return done;
    }
    if (line.command.isEmpty())
        return usageError(console, QStringLiteral("缺少命令"));
    const Command* command = commandNamed(line.command);
    if (!command)
        return usageError(console, QStringLiteral("未知命令：%1").arg(line.command));
    if (const QString problem = misfit(*command, line); !problem.isEmpty())
        return usageError(console, problem);
    // The bus options are parsed only for commands that take them. The others run with a
    // default-constructed BusOptions.
    Invocation call{line, {}};
    if (command->takes & busOptions) {
        QString problem;
        const std::optional<BusOptions> bus = busOptionsOf(line, problem);
        if (!bus)
            return usageError(console, problem);
        call.bus = *bus;
    }
    return command->handler(call, context);
}

} // namespace relayctl
