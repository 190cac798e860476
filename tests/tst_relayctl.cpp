// relayctl run as a program against a pseudo-terminal: the same frames as the window, its
// checks, its refusals, Ctrl-C during a write, and its exit statuses.
#include "app/LearningTable.h"
#include "common/HexText.h"
#include "config/ConfigFile.h"
#include "config/ConfigKeys.h"
#include "config/IniDocument.h"
#include "protocol/Frames.h"
#include "support/WindowFixture.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString relayctlPath = QStringLiteral(RELAYCTL_PATH);

struct Setting
{
    int entry;
    int relay;
    int function;
    const char* data;
};

// Entries of every kind in all three areas, scenes set from either selector, entries left out.
const Setting everyKind[] = {
    {1, 1, 0, "01 02"},   {2, 10, 2, "AB"},
    {3, 16, 3, "55"},     {4, 3, 4, "01 00 FF 01 00 00 00 00 7E"},
    {5, 17, 1, "ABC"},    {6, 0, 1, "11"},
    {7, 2, 1, ""},        {42, 5, 1, "0A0B"},
    {60, 17, 0, "01 00"}, {83, 16, 1, "AABB"},
    {100, 0, 1, "11"},    {123, 1, 0, "7E 7E"},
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

struct Run
{
    int exitCode = -1;
    QString out;
    QString err;
};

// What reads relayctl's standard output.
enum class Reader { Test, GoneAtOnce };

// Starts relayctl; `during` runs while it runs (it may wait for bytes on the bus).
Run relayctl(const QStringList& arguments, const std::function<void(QProcess&)>& during = {},
             Reader reader = Reader::Test)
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
    process.start(relayctlPath, arguments);
    if (!process.waitForStarted())
        return {};
    if (during)
        during(process);
    if (!process.waitForFinished(60000)) {
        process.kill(); // a hang is a failure of its own, never an exit status
        process.waitForFinished();
        return {-2, {}, QString::fromUtf8(process.readAllStandardError())};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

QByteArray bytesOf(const QByteArrayList& hexTexts)
{
    QByteArray bytes;
    for (const QByteArray& hexText : hexTexts)
        bytes += hexTextToBytes(hexText);
    return bytes;
}

QString spaced(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

} // namespace

class RelayctlTest : public QObject
{
    Q_OBJECT
private slots:
    void writesTheSameFramesAsTheWindow();
    void checkListsRejectedEntries();
    void refusesWithoutATerminalBeforeAnythingIsSent();
    void aReaderThatGoesAwayDoesNotCutAWriteShort();
    void interruptDuringTheEntriesClosesTheSession();
    void interruptDuringTheClosingFramesLetsTheWriteFinish_data();
    void interruptDuringTheClosingFramesLetsTheWriteFinish();
    void missingPortAnswers3();
    void busHungUpDuringAWriteAnswers4();
    void portNumbersFollowTheDataFolder();
};

void RelayctlTest::writesTheSameFramesAsTheWindow()
{
    WindowFixture f;
    const QString file = writeConfig(f.folder, QStringLiteral("楼层.tvkcf"),
                                     {std::begin(everyKind), std::end(everyKind)});
    f.dialogs.chooseNext(file);
    f.click(QStringLiteral("按钮003"));
    QVERIFY(f.openPort());
    f.bus.clearReceived();
    for (const char* page : {"按钮001", "按钮9", "按钮12"})
        f.click(QString::fromUtf8(page));
    const QByteArray fromWindow = f.bus.received();
    QVERIFY(fromWindow.startsWith(hexTextToBytes(frames::learningStart)));
    QCOMPARE(fromWindow.count(hexTextToBytes(frames::learningEnd)), 3);

    PtyBus bus;
    const Run run =
        relayctl({QStringLiteral("write"), file, QStringLiteral("--area"), QStringLiteral("all"),
                  QStringLiteral("--yes"), QStringLiteral("--device"), bus.slavePath()});
    QCOMPARE(run.exitCode, 0);
    QVERIFY(bus.waitForBytes(fromWindow.size()));
    QCOMPARE(spaced(bus.received()), spaced(fromWindow));
    QCOMPARE(run.out.count(QStringLiteral("发送完成！")), 3);
    // Scene choices made to agree are reported; the file stays as it was.
    QVERIFY2(run.err.contains(QStringLiteral("第4条")) &&
                 run.err.contains(QStringLiteral("第60条")),
             qPrintable(run.err));
    QCOMPARE(readConfigValues(readIniFile(file)).relayIndex[3], 3);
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
    const Run run = relayctl({QStringLiteral("check"), file});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.out.contains(
                 QStringLiteral("第3条（控制学习区1）：请检查输入的数据是否为十六进制：“1X”")),
             qPrintable(run.out));
    QVERIFY(run.out.contains(QStringLiteral("第60条（控制学习区2）：请检查数据长度")));
    QVERIFY(run.out.contains(QStringLiteral("控制学习区1：将写入 1 条")));
    QVERIFY(run.out.contains(QStringLiteral("状态反馈学习区：将写入 1 条")));

    const QString good = writeConfig(folder, QStringLiteral("good.tvkcf"), {{1, 1, 1, "01"}});
    QCOMPARE(relayctl({QStringLiteral("check"), good}).exitCode, 0);
    const Run missing =
        relayctl({QStringLiteral("check"), folder.filePath(QStringLiteral("none"))});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains(QStringLiteral("none")));
    // Files are read with the window's rules: what cannot be read is refused, naming it.
    const Run folderInstead = relayctl({QStringLiteral("check"), folder.path()});
    QCOMPARE(folderInstead.exitCode, 1);
    QVERIFY2(folderInstead.err.contains(QStringLiteral("文件夹")), qPrintable(folderInstead.err));
}

void RelayctlTest::refusesWithoutATerminalBeforeAnythingIsSent()
{
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("a.tvkcf"), {{1, 1, 1, "01"}});
    PtyBus bus;
    for (const QStringList& command :
         {QStringList{QStringLiteral("write"), file, QStringLiteral("--area"), QStringLiteral("1")},
          QStringList{QStringLiteral("erase"), QStringLiteral("--area"), QStringLiteral("2")},
          QStringList{QStringLiteral("mode"), QStringLiteral("1")}}) {
        const Run run =
            relayctl(command + QStringList{QStringLiteral("--device"), bus.slavePath()});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(QStringLiteral("--yes")), qPrintable(run.err));
    }
    // A test text the test box would refuse is refused as data, before any port is looked for.
    const Run badText = relayctl({QStringLiteral("send"), QStringLiteral("FD ZZ"),
                                  QStringLiteral("--device"), QStringLiteral("/dev/没有这个设备")});
    QCOMPARE(badText.exitCode, 1);
    QVERIFY2(badText.err.contains(QStringLiteral("FD ZZ")), qPrintable(badText.err));
    // The refusals came before the port was even opened, so nothing can still be on its way.
    QCOMPARE(bus.received(), QByteArray());
}

void RelayctlTest::aReaderThatGoesAwayDoesNotCutAWriteShort()
{
    QTemporaryDir folder;
    const QString file =
        writeConfig(folder, QStringLiteral("a.tvkcf"), {{1, 1, 1, "0102"}, {2, 1, 1, "0102"}});
    const QByteArray opening = bytesOf({frames::learningStart, frames::areaStart(1)});
    const QByteArray closing = bytesOf({frames::areaEnd(1), frames::learningEnd});
    PtyBus bus;
    // Nobody reads the receive log, and a reply comes during the write: showing it fails.
    const Run run = relayctl(
        {QStringLiteral("write"), file, QStringLiteral("--area"), QStringLiteral("1"),
         QStringLiteral("--yes"), QStringLiteral("--device"), bus.slavePath()},
        [&](QProcess&) {
            QVERIFY(bus.waitForBytes(opening.size(), 20000));
            bus.reply(hexTextToBytes("AABB"));
        },
        Reader::GoneAtOnce);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(bus.waitForBytes(opening.size() + 2 * 8 + closing.size()));
    QVERIFY2(bus.received().endsWith(closing), qPrintable(spaced(bus.received())));

    // Watching for nobody ends with the first bytes that cannot be shown, as "| head" expects.
    const Run monitor = relayctl(
        {QStringLiteral("monitor"), QStringLiteral("--device"), bus.slavePath()},
        [&](QProcess& process) {
            process.setReadChannel(QProcess::StandardError);
            QVERIFY(process.waitForReadyRead(20000)); // it says what it watches once it does
            bus.reply(hexTextToBytes("CC"));
        },
        Reader::GoneAtOnce);
    QCOMPARE(monitor.exitCode, 0);
}

void RelayctlTest::interruptDuringTheEntriesClosesTheSession()
{
    QTemporaryDir folder;
    std::vector<Setting> entries;
    for (int entry = 1; entry <= 20; ++entry)
        entries.push_back({entry, 1, 1, "0102"});
    const QString file = writeConfig(folder, QStringLiteral("long.tvkcf"), entries);
    const QByteArray opening = bytesOf({frames::learningStart, frames::areaStart(1)});
    const QByteArray firstEntry = hexTextToBytes("FDDF1D0101010102");
    PtyBus bus;
    const Run run =
        relayctl({QStringLiteral("write"), file, QStringLiteral("--area"), QStringLiteral("1"),
                  QStringLiteral("--yes"), QStringLiteral("--device"), bus.slavePath()},
                 [&](QProcess& process) {
                     QVERIFY(bus.waitForBytes(opening.size() + firstEntry.size(), 20000));
                     ::kill(pid_t(process.processId()), SIGINT);
                 });
    QCOMPARE(run.exitCode, 130);
    const QByteArray closing = bytesOf({frames::areaEnd(1), frames::learningEnd});
    QVERIFY(bus.waitForBytes(opening.size() + firstEntry.size() + closing.size()));
    const QByteArray sent = bus.received();
    QVERIFY(sent.startsWith(opening + firstEntry));
    QVERIFY2(sent.endsWith(closing), qPrintable(spaced(sent)));
    const qsizetype entryBytes = sent.size() - opening.size() - closing.size();
    QVERIFY(entryBytes % firstEntry.size() == 0);
    QVERIFY(entryBytes / firstEntry.size() < 20); // the entries stopped
    QVERIFY(!run.out.contains(QStringLiteral("发送完成")));
}

void RelayctlTest::interruptDuringTheClosingFramesLetsTheWriteFinish_data()
{
    QTest::addColumn<QString>("areas");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("saysAfterwards");
    QTest::newRow("the only area") << QStringLiteral("1") << 0 << QStringLiteral("已写入 3 条");
    // The next area is not begun, and the technician is told so.
    QTest::newRow("the first of all")
        << QStringLiteral("all") << 130 << QStringLiteral("控制学习区2");
}

void RelayctlTest::interruptDuringTheClosingFramesLetsTheWriteFinish()
{
    QFETCH(QString, areas);
    QFETCH(int, exitCode);
    QFETCH(QString, saysAfterwards);
    QTemporaryDir folder;
    const QString file = writeConfig(folder, QStringLiteral("short.tvkcf"),
                                     {{1, 1, 1, "0102"}, {2, 1, 1, "0102"}, {3, 1, 1, "0102"}});
    const QByteArray entries =
        bytesOf({"FDDF1D0101010102", "FDDF1D0101020102", "FDDF1D0101030102"});
    const QByteArray untilAreaEnd = bytesOf({frames::learningStart, frames::areaStart(1)}) +
                                    entries + hexTextToBytes(frames::areaEnd(1));
    const QByteArray firstSession = untilAreaEnd + hexTextToBytes(frames::learningEnd);
    PtyBus bus;
    // Listening afterwards keeps the program up for a Ctrl-C that a busy machine delivers late;
    // one that comes while listening ends it as done too. One that comes as late as the next
    // area's beginning still leaves that area unwritten and closed.
    const Run run = relayctl({QStringLiteral("write"), file, QStringLiteral("--area"), areas,
                              QStringLiteral("--yes"), QStringLiteral("--listen"),
                              QStringLiteral("5000"), QStringLiteral("--device"), bus.slavePath()},
                             [&](QProcess& process) {
                                 QVERIFY(bus.waitForBytes(untilAreaEnd.size(), 20000));
                                 ::kill(pid_t(process.processId()), SIGINT);
                             });
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(bus.waitForBytes(firstSession.size()));
    QVERIFY2(bus.received().startsWith(firstSession), qPrintable(spaced(bus.received())));
    QVERIFY2(bus.received().endsWith(hexTextToBytes(frames::learningEnd)),
             qPrintable(spaced(bus.received())));
    QVERIFY2(run.out.contains(QStringLiteral("发送完成")), qPrintable(run.out));
    QVERIFY2(run.err.contains(QStringLiteral("已写入 3 条")), qPrintable(run.err));
    QVERIFY2(run.err.contains(saysAfterwards), qPrintable(run.err));
}

void RelayctlTest::missingPortAnswers3()
{
    const Run byDevice =
        relayctl({QStringLiteral("send"), QStringLiteral("FD"), QStringLiteral("--device"),
                  QStringLiteral("/dev/没有这个设备")});
    QCOMPARE(byDevice.exitCode, 3);
    QVERIFY2(byDevice.err.contains(QStringLiteral("/dev/没有这个设备")), qPrintable(byDevice.err));
}

void RelayctlTest::busHungUpDuringAWriteAnswers4()
{
    QTemporaryDir folder;
    std::vector<Setting> entries;
    for (int entry = 1; entry <= 10; ++entry)
        entries.push_back({entry, 2, 1, "AA"});
    const QString file = writeConfig(folder, QStringLiteral("x.tvkcf"), entries);
    PtyBus bus;
    const QByteArray untilFirstEntry =
        bytesOf({frames::learningStart, frames::areaStart(1), "FDDF1D020101AA"});
    const Run run =
        relayctl({QStringLiteral("write"), file, QStringLiteral("--area"), QStringLiteral("1"),
                  QStringLiteral("--yes"), QStringLiteral("--device"), bus.slavePath()},
                 [&](QProcess&) {
                     QVERIFY(bus.waitForBytes(untilFirstEntry.size(), 20000));
                     bus.hangUp();
                 });
    QCOMPARE(run.exitCode, 4);
    QVERIFY2(run.out.contains(QStringLiteral("发送失败")), qPrintable(run.out));
    // The log went to a pipe here, so the technician is told on standard error as well.
    QVERIFY2(run.err.contains(QStringLiteral("发送失败：第")), qPrintable(run.err));
    QVERIFY(!run.out.contains(QStringLiteral("发送完成")));
}

void RelayctlTest::portNumbersFollowTheDataFolder()
{
    // A copy of relayctl in a folder it can write keeps its data there, ports/ included.
    QTemporaryDir folder;
    const QString program = folder.filePath(QStringLiteral("relayctl"));
    QVERIFY(QFile::copy(relayctlPath, program));
    PtyBus bus;
    QVERIFY(bus.linkAs(folder.filePath(QStringLiteral("ports")), 5));
    // A link may give a number beyond every device present.
    QVERIFY(QFile::link(bus.slavePath(), folder.filePath(QStringLiteral("ports/COM40"))));

    QProcess ports;
    ports.start(program, {QStringLiteral("ports")});
    QVERIFY(ports.waitForFinished(20000));
    const QString listing = QString::fromUtf8(ports.readAllStandardOutput());
    QVERIFY2(listing.contains(folder.filePath(QStringLiteral("ports"))), qPrintable(listing));
    QVERIFY2(listing.contains(QStringLiteral("\n5 → ")), qPrintable(listing));
    QVERIFY2(listing.contains(QStringLiteral("\n40 → ")), qPrintable(listing));

    QProcess send;
    send.start(program, {QStringLiteral("send"), QStringLiteral("fd df"), QStringLiteral("--port"),
                         QStringLiteral("5")});
    QVERIFY(send.waitForFinished(20000));
    QCOMPARE(send.exitCode(), 0);
    QVERIFY(bus.waitForBytes(2));
    QCOMPARE(spaced(bus.received()), QStringLiteral("FD DF"));
    QCOMPARE(QString::fromUtf8(send.readAllStandardOutput()), QStringLiteral("FD DF\n"));

    QProcess missing;
    missing.start(program, {QStringLiteral("send"), QStringLiteral("FD"), QStringLiteral("--port"),
                            QStringLiteral("99")});
    QVERIFY(missing.waitForFinished(20000));
    QCOMPARE(missing.exitCode(), 3);
    QVERIFY(QString::fromUtf8(missing.readAllStandardError()).contains(QStringLiteral("端口99")));
}

QTEST_MAIN(RelayctlTest)
#include "tst_relayctl.moc"
