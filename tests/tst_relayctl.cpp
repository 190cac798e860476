// relayctl: its command line, each procedure's bytes on a pseudo-terminal, its checks and
// refusals, Ctrl-C during a write, and its exit statuses. Most cases run the command table
// in-process, in virtual time; a few run the real program for what only a process shows.
#include "config/ConfigFile.h"
#include "config/ConfigKeys.h"
#include "config/IniDocument.h"
#include "ctl/Console.h"
#include "ctl/Relayctl.h"
#include "files/TestFiles.h"
#include "support/BusFrames.h"
#include "support/PtyBus.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <deque>
#include <numeric>
#include <unistd.h>

namespace {

const QString relayctlPath = QStringLiteral(RELAYCTL_PATH);

// Bytes as the modules expect them, written here and never read from the code under test.
QByteArray bytes(const QByteArray& hex)
{
    return QByteArray::fromHex(hex);
}

QByteArray session(int area, const QByteArray& entries)
{
    return bytes(busframes::learningStart) + bytes(busframes::areaStart[area]) + entries +
           bytes(busframes::areaEnd[area]) + bytes(busframes::learningEnd);
}

struct Setting
{
    int entry;
    int relay;
    int function;
    const char* data;
};

QString writeConfig(const QTemporaryDir& folder, const QString& name,
                    const std::vector<Setting>& settings)
{
    ConfigValues values;
    values.portNumber = QStringLiteral("1");
    values.baudRate = QStringLiteral("9600");
    for (const Setting& s : settings) {
        const std::size_t i = std::size_t(s.entry - 1);
        values.relayIndex[i] = s.relay;
        values.functionIndex[i] = s.function;
        values.dataText[i] = QString::fromUtf8(s.data);
    }
    IniDocument document;
    writeConfigValues(document, values);
    const QString path = folder.filePath(name);
    QString reason;
    if (!writeIniFile(path, document, &reason))
        qFatal("%s", qPrintable(reason));
    return path;
}

// The arguments with "FILE" standing for `file` and "PTY" for the bus's device.
QStringList placed(QStringList arguments, const QString& file, const PtyBus& bus)
{
    arguments.replaceInStrings(QStringLiteral("FILE"), file);
    arguments.replaceInStrings(QStringLiteral("PTY"), bus.slavePath());
    return arguments;
}

// Every kind of entry in all three areas; the frames a write sends for them follow.
const std::vector<Setting> everyKind = {
    {1, 1, 0, "01 02"},        // switch relay 1 off
    {2, 10, 2, "AB"},          // toggle relay 10
    {3, 16, 3, "55"},          // jog relay 16
    {4, 3, 4, "01 00 FF 7E"},  // a scene by its function: the relay becomes "场景"
    {5, 17, 1, "7E"},          // a scene by its relay: the function becomes "场景"
    {6, 17, 4, "7F"},          // a scene whose choices agree already
    {7, 0, 1, "11"},           // relay "禁用": left out
    {8, 2, 1, ""},             // no data: left out
    {42, 5, 1, "0A0B"},        // area 2, relay 5 on
    {60, 17, 0, "01 00"},      // area 2, a scene by its relay
    {83, 16, 1, "AABB"},       // feedback: relay 16 on
    {100, 0, 1, "11"},         // feedback, "禁用": left out
    {123, 1, 0, "7E 7E"},      // feedback: relay 1 off
};
const char* const everyKindArea1 = "FD DF 1D 01 00 01 01 02"
                                   "FD DF 2D 0A FF 02 AB"
                                   "FD DF 3D 10 FF 03 55"
                                   "FD DF 4D FF FF 04 01 00 FF 7E"
                                   "FD DF 4D FF FF 05 7E"
                                   "FD DF 4D FF FF 06 7F";
const char* const everyKindArea2 = "FD DF 1D 05 01 2A 0A 0B"
                                   "FD DF 4D FF FF 3C 01 00";
const char* const everyKindArea3 = "FD DF 5D 10 01 53 AA BB"
                                   "FD DF 5D 01 00 7B 7E 7E";

// The terminal of an in-process run: what was printed, and answers given beforehand.
class RecordingConsole : public Console
{
public:
    bool inputIsTerminal() const override { return inputTerminal; }
    bool outputIsTerminal() const override { return false; }
    bool errorIsTerminal() const override { return false; }
    bool printOut(const QString& text) override
    {
        out += text;
        return true;
    }
    bool printErr(const QString& text) override
    {
        err += text;
        return true;
    }
    bool askYesNo(const QString& question, const std::function<bool()>&) override
    {
        err += question;
        if (answers.empty())
            return false;
        const bool yes = answers.front();
        answers.pop_front();
        return yes;
    }

    bool inputTerminal = false;
    std::deque<bool> answers;
    QString out;
    QString err;
};

// Waits for `done`, handling events, up to a bound far beyond any busy machine's delay.
bool waitFor(const std::function<bool()>& done, int boundMs = 60000)
{
    for (QDeadlineTimer deadline(boundMs); !done();) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// relayctl in this process, in virtual time: every wait is recorded and passes at once, once
// the bus has taken what was sent before it.
struct InProcess
{
    explicit InProcess(const PtyBus* bus = nullptr) : bus(bus) {}

    const PtyBus* bus;
    RecordingConsole console;
    QList<int> waits;
    // Runs at the n-th recorded wait (1-based), as the wait passes.
    std::function<void(int n)> atWait;
    QString dataFolder = QDir::tempPath();

    int run(const QStringList& arguments)
    {
        relayctl::Context context{console};
        context.dataFolder = dataFolder;
        context.wait = [this](int milliseconds, const StopRequest& stop) {
            if (stop && stop())
                return; // over before it began
            waits.append(milliseconds);
            if (bus && !waitFor([this] { return bus->unread() == 0; }))
                qWarning("the bus did not take %lld bytes", qlonglong(bus->unread()));
            if (atWait)
                atWait(int(waits.size()));
            QCoreApplication::processEvents();
        };
        return relayctl::run(arguments, context);
    }

    int waited() const { return std::accumulate(waits.begin(), waits.end(), 0); }
    QString transcript() const
    {
        QStringList waitTexts;
        for (const int ms : waits)
            waitTexts.append(QString::number(ms));
        return QStringLiteral("waits: %1\nout: %2\nerr: %3")
            .arg(waitTexts.join(u' '), console.out, console.err);
    }
};

// A Ctrl-C, as the terminal sends it, caught by the run's own stop watcher.
void pressCtrlC()
{
    ::raise(SIGINT);
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// The real program.
struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// What reads the program's standard output.
enum class Reader { Test, GoneAtOnce };

// Starts relayctl; `during` runs while it runs (it may wait for bytes on the bus).
Run relayctlProcess(const QStringList& arguments, const std::function<void(QProcess&)>& during = {},
                    Reader reader = Reader::Test, const QString& program = relayctlPath)
{
    QProcess process;
    process.setChildProcessModifier([reader] {
        // As a shell starts it: a reader that goes away would end it, unless it guards itself.
        ::signal(SIGPIPE, SIG_DFL);
        if (reader == Reader::GoneAtOnce) {
            // Standard output becomes a pipe whose reader has already gone, as in "| true".
            int ends[2];
            if (::pipe(ends) == 0) {
                ::close(ends[0]);
                ::dup2(ends[1], STDOUT_FILENO);
                ::close(ends[1]);
            }
        }
    });
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {-3, {}, process.errorString()};
    if (during)
        during(process);
    if (!process.waitForFinished(120000)) {
        process.kill(); // a hang is a failure of its own, never an exit status
        process.waitForFinished();
        return {-2, {}, QString::fromUtf8(process.readAllStandardError())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// Waits until the bus holds `count` bytes or the program has ended, whichever comes first;
// says what was seen when neither happens within a bound far beyond any busy machine's delay.
bool busReached(const PtyBus& bus, qsizetype count, QProcess& process)
{
    const bool reached = waitFor([&] {
        return bus.received().size() >= count || process.state() == QProcess::NotRunning;
    });
    if (bus.received().size() >= count)
        return true;
    qWarning("%s", qPrintable(QStringLiteral("%1 of %2 bytes on the bus: %3\nprogram %4, "
                                             "standard error: %5")
                                  .arg(bus.received().size())
                                  .arg(count)
                                  .arg(spaced(bus.received()),
                                       reached ? QStringLiteral("ended")
                                               : QStringLiteral("still running"),
                                       QString::fromUtf8(process.readAllStandardError()))));
    return false;
}

} // namespace

class RelayctlTest : public QObject
{
    Q_OBJECT
private slots:
    void commandLinesRefusedBeforeTheBus_data();
    void commandLinesRefusedBeforeTheBus();
    void eachProcedurePutsItsFramesOnTheBus_data();
    void eachProcedurePutsItsFramesOnTheBus();
    void questionsAreAskedOnTheTerminal_data();
    void questionsAreAskedOnTheTerminal();
    void checkListsRejectedEntries();
    void refusedDataSendsNothing();
    void interruptDuringTheEntriesClosesTheSession();
    void interruptDuringTheClosingFramesLetsTheWriteFinish_data();
    void interruptDuringTheClosingFramesLetsTheWriteFinish();
    void repliesAreShownWhileListening();
    void busHungUpDuringAWriteAnswers4();
    void monitorShowsRepliesUntilTheBusGoes();
    void monitorReconnectsWhenTheLineComesBack();
    void portNumbersFollowTheDataFolder();

    // The real program.
    void programExitStatuses_data();
    void programExitStatuses();
    void ctrlCClosesTheSessionOfTheProgram();
    void aReaderThatGoesAwayDoesNotCutTheProgramShort();
    void theProgramKeepsItsDataFolder();
};

void RelayctlTest::commandLinesRefusedBeforeTheBus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("saying");
    const auto row = [](const char* name, const QStringList& arguments,
                        const QStringList& saying) {
        QTest::newRow(name) << arguments << saying;
    };
    // "FILE" stands for a good table file, "PTY" for the bus.
    row("an option twice", {"erase", "--area", "3", "--area", "1", "--yes", "--device", "PTY"},
        {"--area", "“3”", "“1”"});
    row("a switch twice", {"send", "FD", "--yes", "--yes", "--device", "PTY"}, {"--yes"});
    row("the same option in both forms",
        {"erase", "--area=2", "--area", "2", "--yes", "--device", "PTY"}, {"--area"});
    row("an area with a blank", {"erase", "--area", " 1", "--yes", "--device", "PTY"},
        {"--area", "“ 1”"});
    row("an area with a sign", {"erase", "--area", "+1", "--yes", "--device", "PTY"},
        {"--area", "“+1”"});
    row("area 4", {"write", "FILE", "--area", "4", "--yes", "--device", "PTY"},
        {"--area", "“4”"});
    row("all areas for an erase", {"erase", "--area", "all", "--yes", "--device", "PTY"},
        {"--area", "“all”"});
    row("no area", {"write", "FILE", "--yes", "--device", "PTY"}, {"write", "--area"});
    row("a hex port", {"send", "FD", "--port", "0x3"}, {"--port", "“0x3”"});
    row("port 0", {"send", "FD", "--port", "0"}, {"--port", "“0”"});
    row("a full-width port", {"send", "FD", "--port", "３"}, {"--port", "“３”"});
    row("a baud rate with a point", {"send", "FD", "--baud", "9600.0", "--device", "PTY"},
        {"--baud", "“9600.0”"});
    row("a baud rate beyond int", {"send", "FD", "--baud", "99999999999", "--device", "PTY"},
        {"--baud", "“99999999999”"});
    row("a negative listen", {"send", "FD", "--listen", "-1", "--device", "PTY"},
        {"--listen", "“-1”"});
    row("port and device", {"send", "FD", "--port", "2", "--device", "PTY"},
        {"--port", "--device"});
    row("an unknown option", {"send", "FD", "--force", "--device", "PTY"}, {"--force"});
    row("an option the command does not take", {"check", "FILE", "--area", "1"},
        {"check", "--area"});
    row("--time outside monitor", {"send", "FD", "--time", "--device", "PTY"},
        {"send", "--time"});
    row("an option without its value", {"erase", "--yes", "--device", "PTY", "--area"},
        {"--area"});
    row("a switch with a value", {"send", "FD", "--yes=no", "--device", "PTY"},
        {"--yes", "“no”"});
    row("no command", {}, {"缺少命令"});
    row("an unknown command", {"reset", "--device", "PTY"}, {"reset"});
    row("no file", {"check"}, {"relayctl check FILE"});
    row("an extra argument", {"erase", "x", "--area", "1", "--yes", "--device", "PTY"},
        {"“x”"});
    row("mode 3", {"mode", "3", "--yes", "--device", "PTY"}, {"mode", "“3”"});
    row("mode with a blank", {"mode", " 1", "--yes", "--device", "PTY"}, {"“ 1”"});
    // A question with nobody to answer it is refused before the port is even opened.
    row("a write with no terminal", {"write", "FILE", "--area", "1", "--device", "PTY"},
        {"--yes"});
    row("an erase with no terminal", {"erase", "--area", "2", "--device", "PTY"}, {"--yes"});
    row("netconfig with no terminal", {"netconfig", "--device", "PTY"}, {"--yes"});
    row("panel with no terminal", {"panel", "--device", "PTY"}, {"--yes"});
    row("mode with no terminal", {"mode", "1", "--device", "PTY"}, {"--yes"});
}

void RelayctlTest::commandLinesRefusedBeforeTheBus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, saying);
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("a.tvkcf"), {{1, 1, 1, "01"}});
    PtyBus bus;
    InProcess relayctl(&bus);
    QCOMPARE(relayctl.run(placed(arguments, file, bus)), 2);
    for (const QString& part : saying)
        QVERIFY2(relayctl.console.err.contains(part), qPrintable(relayctl.transcript()));
    QVERIFY2(relayctl.console.err.contains(QStringLiteral("relayctl --help")),
             qPrintable(relayctl.console.err));
    QVERIFY2(relayctl.waits.isEmpty(), qPrintable(relayctl.transcript()));
    // Refused before the port was opened, so nothing can still be on its way.
    QCOMPARE(spaced(bus.received()), QString());
}

void RelayctlTest::eachProcedurePutsItsFramesOnTheBus_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<int>("waited"); // virtual milliseconds in all
    QTest::addColumn<QString>("out");
    QTest::addColumn<QStringList>("errSays");
    QTest::addColumn<QStringList>("errNeverSays");

    const QString writeDone = QStringLiteral("\n发送完成！\n");
    // 100 ms before and after a management command, 18 after its nine bytes.
    QTest::newRow("netconfig") << QStringList{"netconfig"} << bytes("FD 66 66 66 66 FF 00 FF DF")
                               << 218 << QString()
                               << QStringList{"总线上_所有_模块将进入配网状态；：是（--yes）"}
                               << QStringList{};
    QTest::newRow("panel") << QStringList{"panel"} << bytes("FD 66 66 66 66 FF 01 FF DF") << 218
                           << QString() << QStringList{"尽量避免多次点击生成面板"} << QStringList{};
    QTest::newRow("mode 0") << QStringList{"mode", "0"} << bytes("FD 66 66 66 67 AA C9 C0 DF")
                            << 218 << QString()
                            << QStringList{"即将对总线上_所有_模块进行干接点模式设置；"}
                            << QStringList{};
    QTest::newRow("mode 1") << QStringList{"mode", "1"} << bytes("FD 66 66 66 67 AA C9 C1 DF")
                            << 218 << QString() << QStringList{} << QStringList{};
    QTest::newRow("mode 2") << QStringList{"mode", "2"} << bytes("FD 66 66 66 67 AA C9 C2 DF")
                            << 218 << QString() << QStringList{} << QStringList{};
    // 20 ms before an erase frame, 18 after it, then 100.
    QTest::newRow("erase 1") << QStringList{"erase", "--area", "1"}
                             << bytes("FD 66 66 66 66 AA BB F1 DF") << 138 << QString()
                             << QStringList{"确认擦除（控制学习区1）：是（--yes）", "完成擦除"}
                             << QStringList{};
    QTest::newRow("erase 2") << QStringList{"erase", "--area=2"}
                             << bytes("FD 66 66 66 66 AA BB F2 DF") << 138 << QString()
                             << QStringList{"确认擦除（控制学习区2）"} << QStringList{};
    QTest::newRow("erase 3") << QStringList{"erase", "--area", "3"}
                             << bytes("FD 66 66 66 66 AA BB F3 DF") << 138 << QString()
                             << QStringList{"确认擦除（状态反馈学习区）"} << QStringList{};
    // 50 ms before the test bytes, one per hex digit after them; the text is echoed as typed.
    QTest::newRow("send") << QStringList{"send", "fd", "df 1d"} << bytes("FD DF 1D") << 56
                          << QStringLiteral("FD DF 1D\n") << QStringList{} << QStringList{};
    QTest::newRow("send and listen")
        << QStringList{"send", "7E", "--listen", "300"} << bytes("7E") << 50 + 2 + 300
        << QStringLiteral("7E\n") << QStringList{} << QStringList{};
    // A page write: 20 ms, learning start, 200, area start, 200 (100 for the feedback area),
    // each entry with 150 ms after it, then 200, area end, 200, learning end, 100; every frame
    // followed by one millisecond per hex digit.
    QTest::newRow("write all")
        << QStringList{"write", "FILE", "--area", "all"}
        << session(1, bytes(everyKindArea1)) + session(2, bytes(everyKindArea2)) +
               session(3, bytes(everyKindArea3))
        << (992 + 92 + 6 * 150) + (992 + 32 + 2 * 150) + (892 + 32 + 2 * 150)
        << writeDone + writeDone + writeDone
        << QStringList{"确认写入（控制学习区1）：是（--yes）", "控制学习区1：已写入 6 条",
                       "控制学习区2：已写入 2 条", "状态反馈学习区：已写入 2 条",
                       // Scene choices made to agree are reported, the file stays as it was.
                       "第4条：继电器与功能均按“场景”写入（文件未改动）", "第5条：", "第60条："}
        << QStringList{"第6条"};
    QTest::newRow("write the feedback area")
        << QStringList{"write", "FILE", "--area=3"} << session(3, bytes(everyKindArea3))
        << 892 + 32 + 2 * 150 << writeDone << QStringList{"状态反馈学习区：已写入 2 条"}
        << QStringList{"控制学习区1", "第4条"};
}

void RelayctlTest::eachProcedurePutsItsFramesOnTheBus()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, frames);
    QFETCH(int, waited);
    QFETCH(QString, out);
    QFETCH(QStringList, errSays);
    QFETCH(QStringList, errNeverSays);
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("楼层.tvkcf"), everyKind);
    const QByteArray fileBefore = fileBytes(file);
    PtyBus bus;
    InProcess relayctl(&bus);
    const int status = relayctl.run(
        placed(arguments + QStringList{"--yes", "--device", "PTY"}, file, bus));
    QVERIFY2(status == 0, qPrintable(relayctl.transcript()));
    QVERIFY2(bus.waitForBytes(frames.size(), 60000), qPrintable(spaced(bus.received())));
    QCOMPARE(spaced(bus.received()), spaced(frames));
    QVERIFY2(relayctl.waited() == waited, qPrintable(relayctl.transcript()));
    QCOMPARE(relayctl.console.out, out);
    for (const QString& part : errSays)
        QVERIFY2(relayctl.console.err.contains(part), qPrintable(relayctl.transcript()));
    for (const QString& part : errNeverSays)
        QVERIFY2(!relayctl.console.err.contains(part), qPrintable(relayctl.transcript()));
    QCOMPARE(fileBytes(file), fileBefore);
}

void RelayctlTest::questionsAreAskedOnTheTerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QByteArray>("frames");
    QTest::addColumn<QString>("out");

    QTest::newRow("erase, yes") << QStringList{"erase", "--area", "1"} << true
                                << QStringLiteral("确认擦除（控制学习区1） [y/N] ")
                                << bytes("FD 66 66 66 66 AA BB F1 DF") << QString();
    QTest::newRow("erase, no") << QStringList{"erase", "--area", "1"} << false
                               << QStringLiteral("确认擦除（控制学习区1） [y/N] ") << QByteArray()
                               << QString();
    // The write asks once the modules are learning; "no" closes the session again.
    QTest::newRow("write, no") << QStringList{"write", "FILE", "--area", "2"} << false
                               << QStringLiteral("确认写入（控制学习区2） [y/N] ")
                               << session(2, {}) << QStringLiteral("\n取消学习！\n");
}

void RelayctlTest::questionsAreAskedOnTheTerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, yes);
    QFETCH(QString, question);
    QFETCH(QByteArray, frames);
    QFETCH(QString, out);
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("a.tvkcf"), {{42, 1, 1, "01"}});
    PtyBus bus;
    InProcess relayctl(&bus);
    relayctl.console.inputTerminal = true;
    relayctl.console.answers = {yes};
    QVERIFY2(relayctl.run(placed(arguments + QStringList{"--device", "PTY"}, file, bus)) == 0,
             qPrintable(relayctl.transcript()));
    QVERIFY2(relayctl.console.err.contains(question), qPrintable(relayctl.console.err));
    QVERIFY(relayctl.console.answers.empty());
    QCOMPARE(relayctl.console.err.contains(QStringLiteral("已取消")), !yes);
    QVERIFY(bus.waitForBytes(frames.size(), 60000));
    QCOMPARE(spaced(bus.received()), spaced(frames));
    QCOMPARE(relayctl.console.out, out);
}

void RelayctlTest::checkListsRejectedEntries()
{
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("bad.tvkcf"),
                                     {{1, 1, 1, "01"},
                                      {3, 0, 1, "1X"},
                                      {60, 2, 0,
                                       "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"
                                       "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"
                                       "012"},
                                      {83, 1, 1, "AA BB"}});
    InProcess check;
    QCOMPARE(check.run({QStringLiteral("check"), file}), 1);
    QCOMPARE(check.console.out,
             QStringLiteral("配置文件：%1\n"
                            "第3条（控制学习区1）：请检查输入的数据是否为十六进制：“1X”\n"
                            "第60条（控制学习区2）：请检查数据长度："
                            "“0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF"
                            "0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF012”\n"
                            "控制学习区1：将写入 1 条\n"
                            "控制学习区2：将写入 0 条\n"
                            "状态反馈学习区：将写入 1 条\n"
                            "共 2 条数据有误，未能写入\n")
                 .arg(file));

    const QString good = writeConfig(folder, QStringLiteral("good.tvkcf"), {{1, 1, 1, "01"}});
    InProcess checkGood;
    QCOMPARE(checkGood.run({QStringLiteral("check"), good}), 0);
    QVERIFY(checkGood.console.out.endsWith(QStringLiteral("数据全部有效\n")));

    // Files are read with the window's rules: what cannot be read is refused, naming it.
    InProcess missing;
    QCOMPARE(missing.run({QStringLiteral("check"), folder.filePath(QStringLiteral("none"))}), 1);
    QVERIFY2(missing.console.err.contains(folder.filePath(QStringLiteral("none"))),
             qPrintable(missing.console.err));
    InProcess folderInstead;
    QCOMPARE(folderInstead.run({QStringLiteral("check"), folder.path()}), 1);
    QVERIFY2(folderInstead.console.err.contains(QStringLiteral("文件夹")),
             qPrintable(folderInstead.console.err));
}

void RelayctlTest::refusedDataSendsNothing()
{
    QTemporaryDir folder;
    // The refused text is in area 2; writing area 1 alone is refused all the same.
    const QString file =
        writeConfig(folder, QStringLiteral("a.tvkcf"), {{1, 1, 1, "01"}, {50, 1, 1, "GG"}});
    PtyBus bus;
    InProcess write(&bus);
    QCOMPARE(write.run({QStringLiteral("write"), file, QStringLiteral("--area"), QStringLiteral("all"),
                        QStringLiteral("--yes"), QStringLiteral("--device"), bus.slavePath()}),
             1);
    QVERIFY2(write.console.err.contains(QStringLiteral("第50条（控制学习区2）")),
             qPrintable(write.console.err));
    // A test text the test box would refuse is refused as data, before any port is looked for.
    InProcess send(&bus);
    QCOMPARE(send.run({QStringLiteral("send"), QStringLiteral("FD ZZ"), QStringLiteral("--device"),
                       bus.slavePath()}),
             1);
    QVERIFY2(send.console.err.contains(QStringLiteral("FD ZZ")), qPrintable(send.console.err));
    QVERIFY(write.waits.isEmpty() && send.waits.isEmpty());
    QCOMPARE(spaced(bus.received()), QString());
}

void RelayctlTest::interruptDuringTheEntriesClosesTheSession()
{
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("long.tvkcf"),
                                     {{1, 1, 1, "0102"}, {2, 1, 1, "0102"}, {3, 1, 1, "0102"}});
    PtyBus bus;
    InProcess relayctl(&bus);
    // Waits 20, 18 after the learning start, 200, 18 after the area start, 200, then 16
    // after the first entry: Ctrl-C comes there.
    relayctl.atWait = [](int n) {
        if (n == 6)
            pressCtrlC();
    };
    QCOMPARE(relayctl.run({QStringLiteral("write"), file, QStringLiteral("--area"),
                           QStringLiteral("1"), QStringLiteral("--yes"), QStringLiteral("--device"),
                           bus.slavePath()}),
             130);
    const QByteArray sent = session(1, bytes("FD DF 1D 01 01 01 01 02"));
    QVERIFY2(bus.waitForBytes(sent.size(), 60000), qPrintable(spaced(bus.received())));
    QCOMPARE(spaced(bus.received()), spaced(sent));
    QVERIFY2(relayctl.console.err.contains(
                 QStringLiteral("已中断：控制学习区1 已写入 1 条，模块已退出学习状态")),
             qPrintable(relayctl.transcript()));
    QVERIFY(!relayctl.console.out.contains(QStringLiteral("发送完成")));
}

void RelayctlTest::interruptDuringTheClosingFramesLetsTheWriteFinish_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("ctrlCAtWait");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("saysAfterwards");
    // Waits: 20, 18, 200, 18, 200, 16 and 150 for the one entry, 200, then 18 after the area
    // end frame (the 9th), 200, 18 after the learning end frame, 100; then --listen.
    QTest::newRow("the only area, after its area end")
        << QStringList{"--area", "1"} << 9 << 0 << QStringLiteral("控制学习区1：已写入 1 条");
    QTest::newRow("the only area, after its learning end")
        << QStringList{"--area", "1"} << 11 << 0 << QStringLiteral("控制学习区1：已写入 1 条");
    QTest::newRow("the only area, while listening")
        << QStringList{"--area", "1", "--listen", "5000"} << 13 << 0
        << QStringLiteral("控制学习区1：已写入 1 条");
    // The next area is not begun, and the technician is told so.
    QTest::newRow("the first of all") << QStringList{"--area", "all"} << 9 << 130
                                      << QStringLiteral("已中断：控制学习区2及之后的学习区未写入");
}

void RelayctlTest::interruptDuringTheClosingFramesLetsTheWriteFinish()
{
    QFETCH(QStringList, options);
    QFETCH(int, ctrlCAtWait);
    QFETCH(int, exitCode);
    QFETCH(QString, saysAfterwards);
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("short.tvkcf"), {{1, 1, 1, "0102"}});
    PtyBus bus;
    InProcess relayctl(&bus);
    relayctl.atWait = [ctrlCAtWait](int n) {
        if (n == ctrlCAtWait)
            pressCtrlC();
    };
    const int status =
        relayctl.run(QStringList{QStringLiteral("write"), file, QStringLiteral("--yes")} + options +
                     QStringList{QStringLiteral("--device"), bus.slavePath()});
    QVERIFY2(status == exitCode, qPrintable(relayctl.transcript()));
    // The whole session, and nothing after it.
    const QByteArray sent = session(1, bytes("FD DF 1D 01 01 01 01 02"));
    QVERIFY2(bus.waitForBytes(sent.size(), 60000), qPrintable(spaced(bus.received())));
    QCOMPARE(spaced(bus.received()), spaced(sent));
    QCOMPARE(relayctl.console.out, QStringLiteral("\n发送完成！\n"));
    QVERIFY2(relayctl.console.err.contains(QStringLiteral("控制学习区1：已写入 1 条")),
             qPrintable(relayctl.transcript()));
    QVERIFY2(relayctl.console.err.contains(saysAfterwards), qPrintable(relayctl.transcript()));
}

void RelayctlTest::repliesAreShownWhileListening()
{
    PtyBus bus;
    InProcess relayctl(&bus);
    // The modules answer while relayctl listens after its send; the answer's line ends after
    // 11 ms without bytes, as in the window.
    relayctl.atWait = [&](int n) {
        if (n != 3)
            return;
        bus.reply(bytes("AA BB"));
        QVERIFY2(waitFor([&] { return relayctl.console.out.endsWith(u'\n' + QStringLiteral("AA BB \n")); }),
                 qPrintable(relayctl.transcript()));
    };
    QCOMPARE(relayctl.run({QStringLiteral("send"), QStringLiteral("FD DF"), QStringLiteral("--listen"),
                           QStringLiteral("500"), QStringLiteral("--device"), bus.slavePath()}),
             0);
    QCOMPARE(relayctl.console.out, QStringLiteral("FD DF\nAA BB \n"));
    QCOMPARE(relayctl.waits, (QList<int>{50, 4, 500}));
}

void RelayctlTest::busHungUpDuringAWriteAnswers4()
{
    QTemporaryDir folder;
    const QString file =
        writeConfig(folder, QStringLiteral("x.tvkcf"), {{1, 2, 1, "AA"}, {2, 2, 1, "AA"}});
    PtyBus bus;
    InProcess relayctl(&bus);
    // The cable is pulled after the first entry.
    relayctl.atWait = [&](int n) {
        if (n == 6)
            bus.hangUp();
    };
    QCOMPARE(relayctl.run({QStringLiteral("write"), file, QStringLiteral("--area"),
                           QStringLiteral("1"), QStringLiteral("--yes"), QStringLiteral("--device"),
                           bus.slavePath()}),
             4);
    QCOMPARE(spaced(bus.received()),
             spaced(bytes(busframes::learningStart) + bytes(busframes::areaStart[1]) +
                    bytes("FD DF 1D 02 01 01 AA")));
    QVERIFY2(relayctl.console.out.contains(QStringLiteral("发送失败：第2条学习指令未写入")),
             qPrintable(relayctl.transcript()));
    // The log went elsewhere than the terminal, so the technician is told on standard error too.
    QVERIFY2(relayctl.console.err.contains(QStringLiteral("发送失败：第2条学习指令未写入")),
             qPrintable(relayctl.transcript()));
    QVERIFY(!relayctl.console.out.contains(QStringLiteral("发送完成")));
}

void RelayctlTest::monitorShowsRepliesUntilTheBusGoes()
{
    PtyBus bus;
    InProcess relayctl(&bus);
    bool replied = false;
    // Once it watches, the modules answer; then the cable is pulled.
    QTimer::singleShot(0, [&] {
        bus.reply(bytes("01 02"));
        replied = waitFor([&] { return relayctl.console.out.endsWith(u'\n'); });
        bus.hangUp();
    });
    QCOMPARE(relayctl.run({QStringLiteral("monitor"), QStringLiteral("--device"), bus.slavePath()}),
             4);
    QVERIFY2(replied, qPrintable(relayctl.transcript()));
    QCOMPARE(relayctl.console.out, QStringLiteral("01 02 \n"));
    QVERIFY2(relayctl.console.err.contains(QStringLiteral("串口已断开：") + bus.slavePath()),
             qPrintable(relayctl.console.err));
}

void RelayctlTest::monitorReconnectsWhenTheLineComesBack()
{
    QTemporaryDir folder;
    const QString ports = folder.filePath(QStringLiteral("ports"));
    auto first = std::make_unique<PtyBus>();
    QVERIFY(first->linkAs(ports, 3));
    PtyBus second;
    InProcess relayctl;
    relayctl.dataFolder = folder.path();
    const QString link = ports + QStringLiteral("/COM3");
    bool steps = false;
    // It watches; the modules answer; the module's line goes and comes back on a new
    // pseudo-terminal on the same link; the new one answers; then Ctrl-C.
    QTimer::singleShot(0, [&] {
        first->reply(bytes("01 02"));
        steps = waitFor([&] { return relayctl.console.out.endsWith(u'\n'); });
        first->hangUp();
        steps = steps && waitFor([&] { return relayctl.console.err.contains(QStringLiteral("等待重新连接")); });
        first.reset();
        steps = steps && second.linkAs(ports, 3) &&
                waitFor([&] { return relayctl.console.err.contains(QStringLiteral("串口已重新连接")); });
        second.reply(bytes("03 04"));
        steps = steps && waitFor([&] { return relayctl.console.out.count(u'\n') == 2; });
        ::raise(SIGINT);
    });
    QCOMPARE(relayctl.run({QStringLiteral("monitor"), QStringLiteral("--reconnect"),
                           QStringLiteral("--port"), QStringLiteral("3")}),
             0);
    QVERIFY2(steps, qPrintable(relayctl.transcript()));
    QCOMPARE(relayctl.console.out, QStringLiteral("01 02 \n03 04 \n"));
    const QString err = relayctl.console.err;
    QVERIFY2(err.contains(QStringLiteral("串口已断开：%1（设备已断开），等待重新连接……\n").arg(link)) &&
                 err.contains(QStringLiteral("串口已重新连接：%1\n").arg(link)),
             qPrintable(err));
}

void RelayctlTest::portNumbersFollowTheDataFolder()
{
    QTemporaryDir folder;
    PtyBus bus;
    QVERIFY(bus.linkAs(folder.filePath(QStringLiteral("ports")), 5));
    // A link may give a number beyond every device present.
    QVERIFY(QFile::link(bus.slavePath(), folder.filePath(QStringLiteral("ports/COM40"))));

    InProcess ports;
    ports.dataFolder = folder.path();
    QCOMPARE(ports.run({QStringLiteral("ports")}), 0);
    QVERIFY2(ports.console.out.contains(folder.filePath(QStringLiteral("ports"))),
             qPrintable(ports.console.out));
    QVERIFY2(ports.console.out.contains(QStringLiteral("\n5 → ")), qPrintable(ports.console.out));
    QVERIFY2(ports.console.out.contains(QStringLiteral("\n40 → ")), qPrintable(ports.console.out));

    InProcess send(&bus);
    send.dataFolder = folder.path();
    QCOMPARE(send.run({QStringLiteral("send"), QStringLiteral("fd df"), QStringLiteral("--port"),
                       QStringLiteral("5")}),
             0);
    QVERIFY(bus.waitForBytes(2, 60000));
    QCOMPARE(spaced(bus.received()), QStringLiteral("FD DF"));
    QCOMPARE(send.console.out, QStringLiteral("FD DF\n"));

    InProcess missing;
    missing.dataFolder = folder.path();
    QCOMPARE(missing.run({QStringLiteral("send"), QStringLiteral("FD"), QStringLiteral("--port"),
                          QStringLiteral("99")}),
             3);
    QVERIFY2(missing.console.err.contains(QStringLiteral("端口99")), qPrintable(missing.console.err));
}

void RelayctlTest::programExitStatuses_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("saying"); // on standard error
    QTest::newRow("help") << QStringList{"--help"} << 0 << QString();
    QTest::newRow("refused data") << QStringList{"send", "FD ZZ"} << 1 << QStringLiteral("FD ZZ");
    QTest::newRow("a usage error") << QStringList{"erase", "--area", "3", "--area", "1"} << 2
                                   << QStringLiteral("--area");
    // Standard input is no terminal here.
    QTest::newRow("no terminal to ask on") << QStringList{"erase", "--area", "1"} << 2
                                           << QStringLiteral("--yes");
    QTest::newRow("no such device") << QStringList{"send", "FD", "--device", "/dev/没有这个设备"}
                                    << 3 << QStringLiteral("/dev/没有这个设备");
}

void RelayctlTest::programExitStatuses()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, saying);
    const Run run = relayctlProcess(arguments);
    QVERIFY2(run.exitCode == exitCode, qPrintable(QString::number(run.exitCode) + u' ' + run.err));
    QVERIFY2(run.err.contains(saying), qPrintable(run.err));
}

void RelayctlTest::ctrlCClosesTheSessionOfTheProgram()
{
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("long.tvkcf"),
                                     {{83, 1, 1, "01"}, {84, 1, 1, "01"}, {85, 1, 1, "01"}});
    const QByteArray untilFirstEntry = bytes(busframes::learningStart) +
                                       bytes(busframes::areaStart[3]) +
                                       bytes("FD DF 5D 01 01 53 01");
    const QByteArray closing = bytes(busframes::areaEnd[3]) + bytes(busframes::learningEnd);
    PtyBus bus;
    const Run run = relayctlProcess(
        {QStringLiteral("write"), file, QStringLiteral("--area"), QStringLiteral("3"),
         QStringLiteral("--yes"), QStringLiteral("--device"), bus.slavePath()},
        [&](QProcess& process) {
            if (busReached(bus, untilFirstEntry.size(), process))
                ::kill(pid_t(process.processId()), SIGINT);
        });
    QVERIFY2(run.exitCode == 130, qPrintable(QString::number(run.exitCode) + u' ' + run.err));
    QVERIFY(bus.waitForBytes(untilFirstEntry.size() + closing.size(), 60000));
    const QByteArray sent = bus.received();
    QVERIFY2(sent.startsWith(untilFirstEntry) && sent.endsWith(closing), qPrintable(spaced(sent)));
    // Entries stopped: at most one more went out before the Ctrl-C was seen.
    QVERIFY2(sent.size() < untilFirstEntry.size() + 2 * 7 + closing.size(), qPrintable(spaced(sent)));
    QVERIFY(!run.out.contains(QStringLiteral("发送完成")));
    QVERIFY2(run.err.contains(QStringLiteral("模块已退出学习状态")), qPrintable(run.err));
}

void RelayctlTest::aReaderThatGoesAwayDoesNotCutTheProgramShort()
{
    PtyBus bus;
    // Nobody reads the receive log: showing the echo fails, and the program goes on to its end.
    const Run send = relayctlProcess(
        {QStringLiteral("send"), QStringLiteral("FD DF"), QStringLiteral("--device"), bus.slavePath()},
        {}, Reader::GoneAtOnce);
    QVERIFY2(send.exitCode == 0, qPrintable(QString::number(send.exitCode) + u' ' + send.err));
    QVERIFY(bus.waitForBytes(2, 60000));
    QCOMPARE(spaced(bus.received()), QStringLiteral("FD DF"));

    // Watching for nobody ends with the first bytes that cannot be shown, as "| head" expects.
    const Run monitor = relayctlProcess(
        {QStringLiteral("monitor"), QStringLiteral("--device"), bus.slavePath()},
        [&](QProcess& process) {
            process.setReadChannel(QProcess::StandardError);
            // It says what it watches once it does.
            QVERIFY(waitFor([&] {
                return process.canReadLine() || process.state() == QProcess::NotRunning;
            }));
            bus.reply(bytes("CC"));
        },
        Reader::GoneAtOnce);
    QVERIFY2(monitor.exitCode == 0, qPrintable(QString::number(monitor.exitCode) + u' ' + monitor.err));
}

void RelayctlTest::theProgramKeepsItsDataFolder()
{
    // A copy of relayctl in a folder it can write keeps its data there, ports/ included.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("relayctl"));
    QVERIFY(QFile::copy(relayctlPath, program));
    const Run ports = relayctlProcess({QStringLiteral("ports")}, {}, Reader::Test, program);
    QCOMPARE(ports.exitCode, 0);
    QVERIFY2(ports.out.contains(QStringLiteral("数据文件夹：") + folder.path() + u'\n'),
             qPrintable(ports.out));
}

QTEST_MAIN(RelayctlTest)
#include "tst_relayctl.moc"
