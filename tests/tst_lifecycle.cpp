// Start-up, shutdown, and moving the table between the window and configuration files.
#include "app/LearningTable.h"
#include "common/DataFolder.h"
#include "common/GbkText.h"
#include "config/ConfigFile.h"
#include "config/ConfigKeys.h"
#include "config/IniDocument.h"
#include "files/TestFiles.h"
#include "link/SerialPort.h"
#include "support/ToolProcess.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QtTest>

#include <csignal>

namespace {

// The window title is this prefix followed by the path of the configuration in use. The trailing
// blanks are part of every title compared.
const QString base = QStringLiteral("TVK配置程序_继电器模块_V1.1   ");

// Inside a void helper, a failed QVERIFY or QCOMPARE records the failure and returns from this
// helper only, so the calling test carries on.
void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Every entry gets values of its own, so a mix-up of any two shows.
void fillDistinctly(LearningTable& table)
{
    // The modulo keeps each index inside its selector. Areas 1 and 2 have 18 relay choices and 5
    // functions, while the feedback area from entry 83 has 17 relay choices and 2 functions. The
    // data text is the entry as four upper-case hex digits plus " AB", so entry 26 gives "001A
    // AB".
    for (int entry = 1; entry <= LearningTable::entryCount; ++entry) {
        const bool feedback = entry >= 83;
        table.setRelayIndex(entry, entry % (feedback ? 17 : 18));
        table.setFunctionIndex(entry, entry % (feedback ? 2 : 5));
        table.setDataText(entry,
                          QStringLiteral("%1 AB").arg(entry, 4, 16, QLatin1Char('0')).toUpper());
    }
    // Entry 5 is set to -1 last, so the restart has to bring back an empty selection and not
    // choice 0.
    table.setRelayIndex(5, -1); // a selector holding nothing is kept as such
}

QLineEdit* portBox(WindowFixture& f)
{
    // This is the port number box of the serial group.
    return f.find<QLineEdit>(QStringLiteral("编辑框1"));
}

// The child side of the kill test: saves two different large documents in turn, forever.
int saveForever(const QString& path)
{
    // The two documents differ in section, content and size (3 MiB and 2 MiB). A file cut off or
    // mixed halfway through therefore equals neither.
    const IniDocument first(QByteArray("[a]\r\nk=") + QByteArray(3 << 20, '1') + "\r\n");
    const IniDocument second(QByteArray("[b]\r\nk=") + QByteArray(2 << 20, '2') + "\r\n");
    // Writes alternate endlessly. Only a failed write ends the loop, with exit code 2; otherwise
    // the parent's SIGKILL ends the process.
    for (bool useFirst = true;; useFirst = !useFirst) {
        QString reason;
        if (!writeIniFile(path, useFirst ? first : second, &reason))
            return 2;
    }
}

} // namespace

class LifecycleTest : public QObject
{
    Q_OBJECT
private slots:
    void firstStartWithoutFile();
    void quittingWritesEveryKey();
    void tableSurvivesARestart();
    void openThenChangeThenQuit();
    void cancelledDialogsChangeNothing();
    void saveAsRemembersTheFileAndSuffix();
    void loadLeavesWhatTheFileDoesNotHold();
    void shutdownSavesBeforeClosingThePort();
    void failedSavesAreReportedAndKeepTheOldFile_data();
    void failedSavesAreReportedAndKeepTheOldFile();
    void killDuringSaveLeavesAWholeFile();
    void dataFolderFallsBackToThePerUserFolder();
    void terminationSignalSavesTheTable_data();
    void terminationSignalSavesTheTable();
};

void LifecycleTest::firstStartWithoutFile()
{
    // With nothing saved yet, every box starts empty and every selector at index 0. The title
    // names the automatic file even though it does not exist.
    WindowFixture f;
    QCOMPARE(f.window->windowTitle(), base + f.window->automaticConfigFile());
    QVERIFY(f.window->automaticConfigFile().endsWith(QStringLiteral("配置.tvk")));
    QCOMPARE(portBox(f)->text(), QString());
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("编辑框2"))->text(), QString());
    LearningTable& table = f.window->learningTable();
    for (int entry = 1; entry <= LearningTable::entryCount; ++entry) {
        QCOMPARE(table.relayIndex(entry), 0);
        QCOMPARE(table.functionIndex(entry), 0); // "关", not the design's "开"
        QCOMPARE(table.dataText(entry), QString());
    }
    QCOMPARE(f.window->statusText(), QStringLiteral("状态：串口未打开..."));
    QCOMPARE(f.find<QTabWidget>(QStringLiteral("选择夹1"))->currentIndex(), 0);
    QVERIFY(!f.button(QStringLiteral("按钮001"))->isEnabled());
    // Starting the window writes nothing; the automatic file only appears at shutdown.
    QVERIFY(!QFile::exists(f.window->automaticConfigFile()));
}

void LifecycleTest::quittingWritesEveryKey()
{
    WindowFixture f;
    const QString automatic = f.window->automaticConfigFile();
    f.closeWindow();
    QVERIFY(QFile::exists(automatic));
    const QByteArray bytes = fileBytes(automatic);
    // The 371 keys are 2 serial keys plus 3 keys for each of the 123 entries (data, relay,
    // function): 2 + 369.
    QCOMPARE(bytes.count("\r\n"), 10 + 371); // ten section lines and every key
    // The file is GBK-encoded with CRLF line ends, and empty values are still written as "key=",
    // so a file with nothing filled in still holds every key.
    QVERIFY(bytes.startsWith(gbk::encode(
        QStringLiteral("[串口配置]\r\n端口号=\r\n波特率=\r\n[学习区指令1]\r\n数据01=\r\n"))));
    // The last key written is the function of entry 123.
    QVERIFY(bytes.endsWith(gbk::encode(QStringLiteral("功能配置框123=0\r\n"))));
}

void LifecycleTest::tableSurvivesARestart()
{
    WindowFixture f;
    fillDistinctly(f.window->learningTable());
    // The full-width digit is stored and restored as typed, not converted to "3".
    portBox(f)->setText(QStringLiteral("３"));
    f.find<QLineEdit>(QStringLiteral("编辑框2"))->setText(QStringLiteral("19200"));
    // The values are read back through the getters, so the comparison after the restart is against
    // what the table held (entry 5 empty, for example), not against the raw numbers set.
    const ConfigValues before = [&] {
        ConfigValues v;
        LearningTable& t = f.window->learningTable();
        for (int e = 1; e <= 123; ++e) {
            v.dataText[e - 1] = t.dataText(e);
            v.relayIndex[e - 1] = t.relayIndex(e);
            v.functionIndex[e - 1] = t.functionIndex(e);
        }
        return v;
    }();
    // The comparisons below only pass if every value survived the trip through the file on the way
    // out and back in.
    f.restartWindow();
    LearningTable& table = f.window->learningTable();
    for (int entry = 1; entry <= LearningTable::entryCount; ++entry) {
        QCOMPARE(table.dataText(entry), before.dataText[entry - 1]);
        QCOMPARE(table.relayIndex(entry), before.relayIndex[entry - 1]);
        QCOMPARE(table.functionIndex(entry), before.functionIndex[entry - 1]);
    }
    QCOMPARE(portBox(f)->text(), QStringLiteral("３"));
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("编辑框2"))->text(), QStringLiteral("19200"));
}

void LifecycleTest::openThenChangeThenQuit()
{
    WindowFixture f;
    // A non-ASCII file name checks that the path survives the dialog and the title.
    const QString opened = f.folder.filePath(QStringLiteral("客户A.tvkcf"));
    const QByteArray openedBytes = gbk::encode(
        QStringLiteral("[学习区指令1]\r\n数据01=0102\r\n[学习区1继电器]\r\n继电器框01=3\r\n"));
    writeBytes(opened, openedBytes);

    // The scripted dialogs answer the next file request with this path, so clicking 按钮003 opens it
    // without a real dialog.
    f.dialogs.chooseNext(opened);
    f.click(QStringLiteral("按钮003"));
    QCOMPARE(f.dialogs.fileRequests.back().kind, FileDialogRequest::Kind::Open);
    QCOMPARE(f.dialogs.fileRequests.back().filter, QStringLiteral("配置文件(*.tvkcf)"));
    QCOMPARE(f.window->windowTitle(), base + QDir::toNativeSeparators(opened));
    LearningTable& table = f.window->learningTable();
    QCOMPARE(table.dataText(1), QStringLiteral("0102"));
    QCOMPARE(table.relayIndex(1), 3);
    // The file holds no function key for entry 1, which therefore keeps its 0.
    QCOMPARE(table.functionIndex(1), 0);

    table.setDataText(2, QStringLiteral("AA BB"));
    // The edit to entry 2 is made after opening the file, then the window restarts.
    f.restartWindow();
    // At shutdown the work goes to the automatic file, so the opened file keeps its exact bytes.
    // The title returns to the automatic path, and both the loaded entry 1 and the edited entry 2
    // come back from it.
    QCOMPARE(fileBytes(opened), openedBytes); // the opened file is not written at exit
    QCOMPARE(f.window->windowTitle(), base + f.window->automaticConfigFile());
    QCOMPARE(f.window->learningTable().dataText(1), QStringLiteral("0102"));
    QCOMPARE(f.window->learningTable().dataText(2), QStringLiteral("AA BB"));
}

void LifecycleTest::cancelledDialogsChangeNothing()
{
    WindowFixture f;
    f.window->learningTable().setDataText(9, QStringLiteral("09"));
    const QString title = f.window->windowTitle();
    // std::nullopt stands for a cancelled dialog. Both the open and the save-as are cancelled in
    // turn.
    f.dialogs.chooseNext(std::nullopt);
    f.click(QStringLiteral("按钮003"));
    f.dialogs.chooseNext(std::nullopt);
    f.click(QStringLiteral("按钮004"));
    QCOMPARE(f.window->windowTitle(), title);
    QCOMPARE(f.window->configPath(), f.window->automaticConfigFile());
    QCOMPARE(f.window->learningTable().dataText(9), QStringLiteral("09"));
    // The cancelled save-as created no .tvkcf file in the folder.
    QCOMPARE(QDir(f.folder.path()).entryList({QStringLiteral("*.tvkcf")}).size(), 0);
}

void LifecycleTest::saveAsRemembersTheFileAndSuffix()
{
    WindowFixture f;
    const QString target = f.folder.filePath(QStringLiteral("saved.tvkcf"));
    // Another tool's section in the chosen file stays.
    writeBytes(target, "[other]\r\nx=1\r\n");
    // Entry 123 is the last entry, so the check below reads index 122 of the zero-based arrays.
    f.window->learningTable().setDataText(123, QStringLiteral("7B"));

    f.dialogs.chooseNext(target);
    f.click(QStringLiteral("按钮004"));
    const FileDialogRequest save = f.dialogs.fileRequests.back();
    QCOMPARE(save.kind, FileDialogRequest::Kind::Save);
    QCOMPARE(save.defaultSuffix, QStringLiteral("tvkcf"));
    QCOMPARE(f.window->windowTitle(), base + QDir::toNativeSeparators(target));
    const QByteArray saved = fileBytes(target);
    // The other tool's section stays at the head of the file byte for byte, with the tool's own
    // sections written after it.
    QVERIFY(saved.startsWith("[other]\r\nx=1\r\n"));
    QCOMPARE(readConfigValues(IniDocument(saved)).dataText[122], QStringLiteral("7B"));

    // A cancelled open after the save still offered the saved file and the tvkcf suffix, so the
    // dialog remembers both.
    f.dialogs.chooseNext(std::nullopt);
    f.click(QStringLiteral("按钮003"));
    const FileDialogRequest open = f.dialogs.fileRequests.back();
    QCOMPARE(open.fileName, target);
    QCOMPARE(open.defaultSuffix, QStringLiteral("tvkcf"));
}

void LifecycleTest::loadLeavesWhatTheFileDoesNotHold()
{
    WindowFixture f;
    auto* mode = f.find<QComboBox>(QStringLiteral("组合框1"));
    // The mode box and the test box are not part of the file. Setting them before the load shows
    // that a load leaves alone what the file does not name.
    mode->setCurrentIndex(2);
    auto* test = f.find<QLineEdit>(QStringLiteral("编辑框5"));
    test->setText(QStringLiteral("FD"));
    const QString file = f.folder.filePath(QStringLiteral("x.tvkcf"));
    writeBytes(file, gbk::encode(QStringLiteral("[反馈区继电器]\r\n继电器框90=17\r\n")));
    f.dialogs.chooseNext(file);
    f.click(QStringLiteral("按钮003"));
    // 17 has no choice in the feedback area's 17-item list (0–16), so it is held at the last one,
    // 16.
    QCOMPARE(f.window->learningTable().relayIndex(90), 16); // no "场景" in the feedback area
    QCOMPARE(mode->currentIndex(), 2);
    QCOMPARE(test->text(), QStringLiteral("FD"));
}

void LifecycleTest::shutdownSavesBeforeClosingThePort()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    // A folder where the file should be makes the save fail, and its report shows while the
    // port is still open.
    QVERIFY(QDir().mkpath(f.window->automaticConfigFile()));
    bool portOpenAtSave = false;
    // The callback runs while the report is up, so it records whether the port was still open at
    // that moment.
    f.dialogs.onShow = [&](const ScriptedDialogs::Shown&) {
        portOpenAtSave = f.window->serialPort().isOpen();
    };
    f.closeWindow();
    // One report, shown while the port was open, and the port closed afterwards: the save ran
    // before the close.
    QCOMPARE(f.dialogs.shown.size(), std::size_t(1));
    QVERIFY(portOpenAtSave);
    QVERIFY(!f.window->serialPort().isOpen());
}

void LifecycleTest::failedSavesAreReportedAndKeepTheOldFile_data()
{
    QTest::addColumn<bool>("automatic");
    QTest::newRow("automatic save at shutdown") << true;
    QTest::newRow("save as") << false;
}

void LifecycleTest::failedSavesAreReportedAndKeepTheOldFile()
{
    QFETCH(bool, automatic);
    // Besides the port key, the old content holds a section of another tool. The final byte
    // comparison shows that a failed save left even that untouched.
    const QByteArray old =
        gbk::encode(QStringLiteral("[mine]\r\nkeep=1\r\n[串口配置]\r\n端口号=3\r\n"));
    // lock writes the old bytes, then removes write permission from everyone.
    const auto lock = [&old](const QString& path) {
        writeBytes(path, old);
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    };
    // The automatic file is there, read-only, when the window starts.
    WindowFixture f([&](const QString& folder) {
        // In the automatic case the file must already be locked when the window reads its folder,
        // so the fixture's callback does it before the window starts.
        if (automatic)
            lock(automaticConfigPath(folder));
    });
    const QString target = automatic ? f.window->automaticConfigFile()
                                     : f.folder.filePath(QStringLiteral("locked.tvkcf"));
    if (!automatic)
        lock(target);
    f.window->learningTable().setDataText(1, QStringLiteral("01"));

    if (automatic) {
        f.closeWindow();
    } else {
        f.dialogs.chooseNext(target);
        f.click(QStringLiteral("按钮004"));
    }
    // Whether at shutdown or through save-as, a failed save gives one report, captioned "信息：",
    // that names the target in native separators and says it is read-only (只读).
    QCOMPARE(f.dialogs.shown.size(), std::size_t(1));
    const ScriptedDialogs::Shown report = f.dialogs.shown.front();
    QCOMPARE(report.caption, QStringLiteral("信息："));
    QVERIFY2(report.text.contains(QDir::toNativeSeparators(target)), qPrintable(report.text));
    QVERIFY(report.text.contains(QStringLiteral("只读")));
    QCOMPARE(fileBytes(target), old);
    // The owner gets write permission back once the checks are done.
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}

void LifecycleTest::killDuringSaveLeavesAWholeFile()
{
    QTemporaryDir folder;
    // This test needs no window: it runs a second copy of this test program as the saver.
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    const QByteArray first = QByteArray("[a]\r\nk=") + QByteArray(3 << 20, '1') + "\r\n";
    const QByteArray second = QByteArray("[b]\r\nk=") + QByteArray(2 << 20, '2') + "\r\n";
    // The file holds a whole first document before any saver runs, so a kill before the first save
    // also finds a whole file.
    writeBytes(path, first);
    // Each round kills the saver at a random moment between 40 and 159 ms after its start, since
    // bounded(120) yields 0 to 119.
    for (int round = 0; round < 8; ++round) {
        QProcess saver;
        saver.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--save-forever"), path});
        QVERIFY(saver.waitForStarted());
        QTest::qSleep(40 + QRandomGenerator::global()->bounded(120));
        ::kill(pid_t(saver.processId()), SIGKILL);
        QVERIFY(saver.waitForFinished());
        const QByteArray now = fileBytes(path);
        // After every kill the file must be one of the two documents entire. A failure prints the
        // size found.
        QVERIFY2(now == first || now == second, qPrintable(QString::number(now.size())));
    }
}

void LifecycleTest::dataFolderFallsBackToThePerUserFolder()
{
    QTemporaryDir folder;
    const QString perUser = folder.filePath(QStringLiteral("user/relaytool"));
    // A writable program folder is used as it stands, and checking it leaves no probe file behind,
    // hidden ones included.
    QCOMPARE(chooseDataFolder(folder.path(), perUser), folder.path());
    QVERIFY(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()); // no probe left
    // A folder no one can create files in, administrators included.
    QCOMPARE(chooseDataFolder(QStringLiteral("/proc"), perUser), perUser);
    QVERIFY(QFileInfo(perUser).isDir());
    // An installed copy, even in a folder it could write (a prefix of the user's own, or run
    // by an administrator).
    const QString bin = folder.filePath(QStringLiteral("usr/bin"));
    QVERIFY(QDir().mkpath(bin));
    // A bin folder alone is still used as it stands. Once a share/applications/relaytool.desktop
    // stands beside it, the copy counts as installed, and the per-user folder wins though bin is
    // writable.
    QCOMPARE(chooseDataFolder(bin, perUser), bin);
    QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("usr/share/applications"))));
    QFile desktopEntry(folder.filePath(QStringLiteral("usr/share/applications/relaytool.desktop")));
    QVERIFY(desktopEntry.open(QIODevice::WriteOnly));
    desktopEntry.close();
    QCOMPARE(chooseDataFolder(bin, perUser), perUser);
}

void LifecycleTest::terminationSignalSavesTheTable_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
}

void LifecycleTest::terminationSignalSavesTheTable()
{
    QFETCH(int, signalNumber);
    // The program keeps its work beside itself when that folder can be written.
    QTemporaryDir folder;
    // The program is started with the temporary folder as its own folder, which it can write, so
    // its work is kept there.
    ToolProcess tool(QStringLiteral(RELAYTOOL_PATH), folder.path());
    const QByteArray stored = gbk::encode(QStringLiteral("[学习区指令1]\r\n数据01=01 02\r\n"));
    writeBytes(folder.filePath(QStringLiteral("配置.tvk")), stored);

    QVERIFY(tool.start());
    // The signal is only sent once the program has a handler for it. Sent earlier, the default
    // action would end the process, and the checks for a normal exit with code 0 would fail.
    QVERIFY(tool.waitUntilCatching(signalNumber, 20000));
    QVERIFY(tool.endWith(signalNumber, 20000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);

    const ConfigValues saved =
        readConfigValues(readIniFile(folder.filePath(QStringLiteral("配置.tvk"))));
    // The data loaded at start is saved again on the signal.
    QCOMPARE(saved.dataText[0], QStringLiteral("01 02"));
    // The save on a signal writes every key, 381 lines in all, not just those that were loaded.
    QCOMPARE(fileBytes(folder.filePath(QStringLiteral("配置.tvk"))).count("\r\n"), 10 + 371);
}

int main(int argc, char* argv[])
{
    // With exactly "--save-forever <path>", this executable acts as the child of the kill test,
    // with only a QCoreApplication. Any other arguments run the tests with a full QApplication.
    if (argc == 3 && qstrcmp(argv[1], "--save-forever") == 0) {
        QCoreApplication app(argc, argv);
        return saveForever(QString::fromLocal8Bit(argv[2]));
    }
    QApplication app(argc, argv);
    LifecycleTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_lifecycle.moc"
