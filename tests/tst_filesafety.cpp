// Configuration files the tool cannot use, a disk that fills up, and a session that ends, in
// the window and in the real programs. The keeper's own cases are tested without a window
// (tst_configkeeper); here a few show that the window and relayctl tell what it answers and do
// what it says. Nothing may be lost, and nothing may wait for a person.
#include "app/LearningTable.h"
#include "app/MainWindow.h"
#include "app/UserDialogs.h"
#include "common/DataFolder.h"
#include "common/GbkText.h"
#include "common/StopSignals.h"
#include "config/ConfigFile.h"
#include "config/ConfigKeys.h"
#include "config/FileAccess.h"
#include "config/IniDocument.h"
#include "files/TestFiles.h"
#include "link/SerialPort.h"
#include "support/FullFileSystem.h"
#include "support/PtyBus.h"
#include "support/ToolProcess.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int generousMs = 30000; // a loaded 2-core machine; the times are reported

enum class FileCase {
    // Read at start; the save at the end fails.
    ReadOnly,
    DiskFull,           // the seam in the window, a full file system for the program
    DiskFullEverywhere, // the per-user and the temporary folder are on it too
    // Not read at start.
    Folder,
    NotConfiguration,
    NoReadPermission,
};

// Where the table goes at the end.
enum class KeptIn { Beside, PerUserFolder, Nowhere };

// A whole table, and a section of another tool that must stay.
QByteArray originalContent()
{
    IniDocument document(gbk::encode(QStringLiteral("[其他工具]\r\n保留=1\r\n")));
    ConfigValues values;
    values.portNumber = QStringLiteral("3");
    values.baudRate = QStringLiteral("19200");
    for (int entry = 1; entry <= learning::entryCount; ++entry) {
        const size_t i = size_t(entry - 1);
        values.dataText[i] = QStringLiteral("%1 AB").arg(entry, 2, 16, QLatin1Char('0')).toUpper();
        values.relayIndex[i] = entry % 17;
        values.functionIndex[i] = entry % 2;
    }
    writeConfigValues(document, values);
    return document.content();
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// Lets the test clean up a file whose permissions a case took away; links are left alone,
// as changing one would change the device it leads to.
void giveBackAccess(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode))
        setMode(path, 0600);
}

// Puts the case's automatic configuration file at path.
bool prepare(FileCase fileCase, const QString& path)
{
    switch (fileCase) {
    case FileCase::ReadOnly:
        return putFile(path, originalContent()) && setMode(path, 0444);
    case FileCase::NoReadPermission:
        return putFile(path, originalContent()) && setMode(path, 0200);
    case FileCase::DiskFull:
    case FileCase::DiskFullEverywhere:
        return putFile(path, originalContent());
    case FileCase::Folder:
        return QDir().mkpath(path) && putFile(path + QStringLiteral("/inside.txt"), "x");
    case FileCase::NotConfiguration:
        return putFile(path, "\x7F"
                             "ELF\x02\x01\x01 a program, say\n");
    }
    return false;
}

// Everything about the file that must not change: its kind, permissions, owner, size, bytes
// (read by the test, which may be an administrator) or link target, or a folder's entries.
QByteArray stateOf(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return "missing";
    QByteArray state = "mode " + QByteArray::number(info.st_mode, 8) + ", owner " +
                       QByteArray::number(info.st_uid) + ", size " +
                       QByteArray::number(qint64(info.st_size));
    if (S_ISLNK(info.st_mode))
        return state + ", link to " + QFile::encodeName(QFileInfo(path).symLinkTarget());
    if (S_ISDIR(info.st_mode))
        return state + ", holding " +
               QDir(path)
                   .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                   .join(QLatin1Char(','))
                   .toUtf8();
    if (S_ISREG(info.st_mode)) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return state + ", unreadable to the test";
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        return state + ", sha256 " + hash.result().toHex();
    }
    return state;
}

// What the tool left in the folder besides the original: spare files and anything else.
QStringList sparesIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("配置-*.tvkcf")}, QDir::Files);
}

QStringList leftoversIn(const QString& folder, const QStringList& expected)
{
    QStringList left = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                              QDir::NoDotAndDotDot);
    for (const QString& name : expected)
        left.removeAll(name);
    return left;
}

struct Expected
{
    QString startSays; // the first line said at start, %1 the file; empty: nothing to say
    QString endSays;
    KeptIn keptIn;
};

Expected expectedFor(FileCase fileCase)
{
    const QString unreadable = QStringLiteral("无法读取配置文件 %1：");
    switch (fileCase) {
    case FileCase::ReadOnly:
        return {{}, QStringLiteral("文件为只读，配置未保存"), KeptIn::Beside};
    case FileCase::DiskFull:
        return {{}, QStringLiteral("写入失败（磁盘已满"), KeptIn::PerUserFolder};
    case FileCase::DiskFullEverywhere:
        return {{}, QStringLiteral("表格另存也失败了"), KeptIn::Nowhere};
    case FileCase::Folder:
        return {unreadable + QStringLiteral("不是普通文件，而是一个文件夹"),
                QStringLiteral("不是普通文件，而是一个文件夹"), KeptIn::Beside};
    case FileCase::NotConfiguration:
        return {QStringLiteral("不是配置文件：%1"), QStringLiteral("不是配置文件"), KeptIn::Beside};
    case FileCase::NoReadPermission:
        return {unreadable + QStringLiteral("没有权限"), QStringLiteral("没有权限"),
                KeptIn::Beside};
    }
    return {};
}

// A spare file holds every key; when the original could be read, also its other sections
// ("[其他工具]" and its key), so nothing of the technician's file is dropped.
int spareLines(const QString& startSays)
{
    return 10 + 371 + (startSays.isEmpty() ? 2 : 0);
}

void addFileCaseColumns()
{
    QTest::addColumn<FileCase>("fileCase");
    QTest::addColumn<QString>("startSays");
    QTest::addColumn<QString>("endSays");
    QTest::addColumn<KeptIn>("keptIn");
}

void addFileCaseRow(const char* name, FileCase fileCase, KeptIn keptIn)
{
    const Expected expected = expectedFor(fileCase);
    QTest::newRow(name) << fileCase << expected.startSays << expected.endSays << keptIn;
}

void addFileCaseRow(const char* name, FileCase fileCase)
{
    addFileCaseRow(name, fileCase, expectedFor(fileCase).keptIn);
}

// Ends the session from inside the first modal box that shows, as a termination signal that
// arrives while the box is up does; remembers what the box said and counts boxes shown
// after that, which must be none.
class SessionEnder : public QObject
{
public:
    explicit SessionEnder(MainWindow& window) : m_window(window)
    {
        m_poll.setInterval(5);
        connect(&m_poll, &QTimer::timeout, this, [this] { look(); });
        m_poll.start();
    }

    QString boxText;
    bool ended = false;
    bool tableKept = false;
    int boxesAfterEnd = 0;
    QElapsedTimer sinceEnd;

private:
    void look()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box == m_lastBox && ended && sinceEnd.elapsed() > generousMs)
            box->reject(); // it did not close: the test fails on the time, but ends
        if (!box || box == m_lastBox)
            return;
        m_lastBox = box;
        if (ended) {
            ++boxesAfterEnd;
            box->reject();
            return;
        }
        boxText = box->text();
        ended = true;
        sinceEnd.start();
        tableKept = m_window.endSession();
    }

    MainWindow& m_window;
    QTimer m_poll;
    QPointer<QMessageBox> m_lastBox;
};

// The real boxes of the desktop (offscreen), over a window in a fresh data folder with the
// pseudo-terminal as port 1.
struct RealBoxWindow
{
    explicit RealBoxWindow(FileCase* fileCase = nullptr)
    {
        bus.linkAs(portsFolder(folder.path()), 1);
        automatic = automaticConfigPath(folder.path());
        if (fileCase)
            prepared = prepare(*fileCase, automatic);
        window = std::make_unique<MainWindow>(folder.path(), dialogs);
        dialogs.setOwner(window.get());
        window->show();
    }

    QTemporaryDir folder;
    PtyBus bus;
    QString automatic;
    bool prepared = true;
    WidgetDialogs dialogs;
    std::unique_ptr<MainWindow> window;
};

// The child side of the second-signal test: the first signal's work never ends.
int hangWhenSignalled(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const StopSignals stops;
    QObject::connect(&stops, &StopSignals::stopRequested, [] {
        std::puts("ending");
        std::fflush(stdout);
        for (;;)
            ::pause();
    });
    std::puts("ready");
    std::fflush(stdout);
    return QCoreApplication::exec();
}

bool waitForLine(QProcess& process, const QByteArray& line, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    QByteArray seen;
    while (!deadline.hasExpired()) {
        seen += process.readAllStandardOutput();
        if (seen.contains(line + '\n'))
            return true;
        process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
    }
    return false;
}

} // namespace

Q_DECLARE_METATYPE(FileCase)
Q_DECLARE_METATYPE(KeptIn)

class FileSafetyTest : public QObject
{
    Q_OBJECT
private slots:
    void fileCasesInTheWindow_data();
    void fileCasesInTheWindow();
    void fileCasesInTheProgram_data();
    void fileCasesInTheProgram();
    void sessionEndsWhileABoxIsShown_data();
    void sessionEndsWhileABoxIsShown();
    void openingChangesNothingUnlessItReads_data();
    void openingChangesNothingUnlessItReads();
    void stayingWhenTheTableWasKeptNowhere();
    void secondSignalEndsAtOnce_data();
    void secondSignalEndsAtOnce();
    void relayctlReadsAsTheWindowDoes_data();
    void relayctlReadsAsTheWindowDoes();
};

void FileSafetyTest::fileCasesInTheWindow_data()
{
    addFileCaseColumns();
    addFileCaseRow("read-only file", FileCase::ReadOnly);
    // The seam fails every save, so the fallback folders too.
    addFileCaseRow("disk full (seam)", FileCase::DiskFull, KeptIn::Nowhere);
    addFileCaseRow("folder", FileCase::Folder);
    addFileCaseRow("no configuration file", FileCase::NotConfiguration);
}

// Start, change an entry, close by the close box: what the technician is told at start and at
// the end, what happens to the file, and where the table went.
void FileSafetyTest::fileCasesInTheWindow()
{
    QFETCH(FileCase, fileCase);
    QFETCH(QString, startSays);
    QFETCH(QString, endSays);
    QFETCH(KeptIn, keptIn);

    QString automatic;
    QByteArray before;
    bool prepared = false;
    WindowFixture f([&](const QString& folder) {
        automatic = automaticConfigPath(folder);
        prepared = prepare(fileCase, automatic);
        before = stateOf(automatic);
    });
    QVERIFY(prepared);
    const QString folder = f.folder.path();
    const auto unlock = qScopeGuard([&] { giveBackAccess(automatic); });

    QCoreApplication::processEvents(); // the start-up message shows once the window is up
    if (startSays.isEmpty()) {
        QCOMPARE(f.dialogs.shown.size(), size_t(0));
        QCOMPARE(f.window->learningTable().dataText(1), QStringLiteral("01 AB"));
    } else {
        QCOMPARE(f.dialogs.shown.size(), size_t(1));
        const QString said = f.dialogs.shown.front().text;
        QVERIFY2(said.startsWith(startSays.arg(automatic) + QStringLiteral("\r\n表格从空白开始")),
                 qPrintable(said));
        QCOMPARE(f.window->learningTable().dataText(1), QString());
    }

    f.window->learningTable().setDataText(1, QStringLiteral("0A 0B"));
    if (fileCase == FileCase::DiskFull)
        fileaccess::injectSaveFault(fileaccess::FaultStep::Write, ENOSPC, 0);
    const auto clearFault =
        qScopeGuard([] { fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0); });
    const size_t shownAtStart = f.dialogs.shown.size();
    f.closeWindow();
    fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0);

    QCOMPARE(stateOf(automatic), before);
    // Where the table could be kept nowhere, the technician is asked whether to close anyway
    // (the script answers OK).
    const bool kept = keptIn != KeptIn::Nowhere;
    QCOMPARE(f.dialogs.shown.size(), shownAtStart + (kept ? 1 : 2));
    QCOMPARE(f.window->isVisible(), false);
    const QString said = f.dialogs.shown.at(shownAtStart).text;
    QVERIFY2(said.contains(automatic), qPrintable(said));
    QVERIFY2(said.contains(endSays), qPrintable(said));
    const QStringList spares = sparesIn(folder);
    if (kept) {
        QCOMPARE(spares.size(), 1);
        const QString spare = QDir::toNativeSeparators(QDir(folder).filePath(spares.front()));
        QVERIFY2(said.endsWith(QStringLiteral("该文件未被覆盖，表格已另存为：\r\n") + spare),
                 qPrintable(said));
        const QByteArray saved = fileBytes(spare);
        QCOMPARE(saved.count("\r\n"), spareLines(startSays));
        QCOMPARE(readConfigValues(IniDocument(saved)).dataText[0], QStringLiteral("0A 0B"));
    } else {
        QCOMPARE(spares, QStringList());
        QVERIFY2(said.startsWith(QStringLiteral("配置文件保存失败：")), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("表格另存也失败了")), qPrintable(said));
        QVERIFY2(f.dialogs.shown.back().text.contains(QStringLiteral("仍然关闭")),
                 qPrintable(f.dialogs.shown.back().text));
    }
    // Nothing half-written is left beside it.
    QCOMPARE(leftoversIn(folder,
                         spares + QStringList{QStringLiteral("配置.tvk"), QStringLiteral("ports")}),
             QStringList());
}

void FileSafetyTest::fileCasesInTheProgram_data()
{
    addFileCaseColumns();
    addFileCaseRow("read-only file", FileCase::ReadOnly);
    addFileCaseRow("full file system (tmpfs): the per-user folder", FileCase::DiskFull);
    addFileCaseRow("full file system (tmpfs), and every other folder on it",
                   FileCase::DiskFullEverywhere);
    addFileCaseRow("folder", FileCase::Folder);
    addFileCaseRow("no read permission, ordinary user", FileCase::NoReadPermission);
}

// The real program in a folder of its own, ended by SIGTERM as soon as it is up: it starts
// and ends promptly, the file is as it was, and what it would have said in boxes is on its
// standard error.
void FileSafetyTest::fileCasesInTheProgram()
{
    QFETCH(FileCase, fileCase);
    QFETCH(QString, startSays);
    QFETCH(QString, endSays);
    QFETCH(KeptIn, keptIn);

    QTemporaryDir plainFolder;
    std::unique_ptr<FullFileSystem> fullDisk;
    QString folder = plainFolder.path();
    const bool diskFull =
        fileCase == FileCase::DiskFull || fileCase == FileCase::DiskFullEverywhere;
    if (diskFull) {
        // Room for the program's copy and its file, then filled.
        fullDisk = std::make_unique<FullFileSystem>(24 << 20);
        if (!fullDisk->isMounted())
            QSKIP(qPrintable(fullDisk->whyNotMounted()));
        folder = fullDisk->path() + QStringLiteral("/data");
        QVERIFY(QDir().mkpath(folder));
    }
    const bool asOrdinaryUser = fileCase == FileCase::NoReadPermission;
    if (asOrdinaryUser) {
        const QString whyNot = ToolProcess::whyNotAsOrdinaryUser();
        if (!whyNot.isEmpty())
            QSKIP(qPrintable(whyNot));
    }

    ToolProcess tool(QStringLiteral(RELAYTOOL_PATH), folder);
    QVERIFY(QFileInfo::exists(tool.program()));
    if (fileCase == FileCase::DiskFullEverywhere)
        tool.setOtherFolders(fullDisk->path() + QStringLiteral("/config"),
                             fullDisk->path() + QStringLiteral("/tmp"));
    const QString automatic = automaticConfigPath(folder);
    QVERIFY(prepare(fileCase, automatic));
    const auto unlock = qScopeGuard([&] { giveBackAccess(automatic); });
    if (asOrdinaryUser)
        QVERIFY(tool.handFolderToOrdinaryUser());
    if (fullDisk) {
        const qint64 free = fullDisk->fillLeaving(0);
        QVERIFY2(free >= 0 && free <= 4096, qPrintable(QString::number(free)));
    }
    const QByteArray before = stateOf(automatic);

    QVERIFY(tool.start(asOrdinaryUser));
    QVERIFY2(tool.waitUntilCatching(SIGTERM, generousMs), qPrintable(tool.standardError()));
    QVERIFY(tool.endWith(SIGTERM, generousMs));
    const QString log = tool.standardError();
    qInfo("up after %lld ms, ended %lld ms after SIGTERM", tool.msToReady(), tool.msToEnd());

    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(stateOf(automatic), before);
    if (QFileInfo(automatic).isFile()) {
        giveBackAccess(automatic);
        QCOMPARE(fileBytes(automatic), originalContent());
    }
    QVERIFY2(log.contains(automatic), qPrintable(log));
    if (!startSays.isEmpty()) {
        QVERIFY2(log.contains(startSays.arg(automatic)), qPrintable(log));
        QVERIFY2(log.contains(QStringLiteral("表格从空白开始")), qPrintable(log));
    }
    QVERIFY2(log.contains(endSays), qPrintable(log));
    const QStringList spares = sparesIn(folder);
    const QStringList perUser = sparesIn(tool.perUserFolder());
    QCOMPARE(spares.size(), keptIn == KeptIn::Beside ? 1 : 0);
    QCOMPARE(perUser.size(), keptIn == KeptIn::PerUserFolder ? 1 : 0);
    if (keptIn == KeptIn::Nowhere) {
        QCOMPARE(tool.exitCode(), 1); // the table could not be kept
        QVERIFY2(log.contains(QStringLiteral("配置文件保存失败：")), qPrintable(log));
    } else {
        QCOMPARE(tool.exitCode(), 0);
        const QString kept = keptIn == KeptIn::Beside
                                 ? QDir(folder).filePath(spares.value(0))
                                 : QDir(tool.perUserFolder()).filePath(perUser.value(0));
        QVERIFY2(log.contains(QStringLiteral("表格已另存为： ") + QDir::toNativeSeparators(kept)),
                 qPrintable(log));
        QCOMPARE(fileBytes(kept).count("\r\n"), spareLines(startSays));
    }
    QCOMPARE(leftoversIn(folder, spares + QStringList{QStringLiteral("配置.tvk"),
                                                      QStringLiteral("relaytool")}),
             QStringList());
}

void FileSafetyTest::sessionEndsWhileABoxIsShown_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QString>("boxSays");
    QTest::newRow("start-up: the file cannot be read")
        << QStringLiteral("start") << QStringLiteral("不是普通文件，而是一个文件夹");
    QTest::newRow("a page write asks for confirmation")
        << QStringLiteral("confirmation") << QStringLiteral("确认写入");
    QTest::newRow("a close by the close box reports a failed save")
        << QStringLiteral("close") << QStringLiteral("文件为只读");
}

// The session ends while a real modal box is up: the box closes, the table is saved (or the
// failure is logged), the window closes, and no further box is shown.
void FileSafetyTest::sessionEndsWhileABoxIsShown()
{
    QFETCH(QString, when);
    QFETCH(QString, boxSays);
    FileCase fileCase = when == QStringLiteral("start") ? FileCase::Folder : FileCase::ReadOnly;
    RealBoxWindow w(when == QStringLiteral("confirmation") ? nullptr : &fileCase);
    QVERIFY(w.prepared);
    const QByteArray before = stateOf(w.automatic);
    const auto unlock = qScopeGuard([&] { giveBackAccess(w.automatic); });
    MainWindow& window = *w.window;
    SessionEnder ender(window);

    if (when == QStringLiteral("start")) {
        QCoreApplication::processEvents(); // the start-up box, until the session ends
    } else if (when == QStringLiteral("confirmation")) {
        window.findChild<QLineEdit*>(QStringLiteral("编辑框1"))->setText(QStringLiteral("1"));
        window.findChild<QLineEdit*>(QStringLiteral("编辑框2"))->setText(QStringLiteral("9600"));
        window.findChild<QPushButton*>(QStringLiteral("按钮1"))->click();
        QVERIFY(window.serialPort().isOpen());
        window.learningTable().setDataText(1, QStringLiteral("0A 0B"));
        window.findChild<QPushButton*>(QStringLiteral("按钮001"))->click();
    } else {
        window.close();
    }
    QVERIFY2(ender.ended, "no box was shown");
    const qint64 closingMs = ender.sinceEnd.elapsed();
    qInfo("back from the box %lld ms after the session ended", closingMs);
    QVERIFY(closingMs < generousMs);
    QVERIFY2(ender.boxText.contains(boxSays), qPrintable(ender.boxText));
    QVERIFY(!window.isVisible());
    QVERIFY(!window.serialPort().isOpen());
    QCoreApplication::processEvents();
    QCOMPARE(ender.boxesAfterEnd, 0);
    QCOMPARE(QApplication::activeModalWidget(), nullptr);

    if (when == QStringLiteral("start")) {
        QVERIFY(ender.tableKept);
        QCOMPARE(stateOf(w.automatic), before);
        QCOMPARE(sparesIn(w.folder.path()).size(), 1);
    } else if (when == QStringLiteral("confirmation")) {
        QVERIFY(ender.tableKept);
        QCOMPARE(readConfigValues(readIniFile(w.automatic)).dataText[0], QStringLiteral("0A 0B"));
    } else {
        // The read-only file stays as it was; the table went beside it.
        QVERIFY(ender.tableKept);
        QCOMPARE(stateOf(w.automatic), before);
        QCOMPARE(sparesIn(w.folder.path()).size(), 1);
    }
}

// A file the technician opens that the keeper refuses changes nothing on the screen, not even
// the caption; one it reads is shown with what the technician is told about it.
void FileSafetyTest::openingChangesNothingUnlessItReads_data()
{
    QTest::addColumn<QByteArray>("bytes"); // "-": a folder; empty: gone
    QTest::addColumn<QString>("says");     // %1: the file
    QTest::newRow("a folder")
        << QByteArray("-")
        << QStringLiteral("无法读取配置文件 %1：不是普通文件，而是一个文件夹\r\n表格未改动。");
    // Gone between the dialog and the reading: no empty table replaces the one on the screen.
    QTest::newRow("gone") << QByteArray() << QStringLiteral("配置文件不存在：%1\r\n表格未改动。");
    QTest::newRow("no configuration file")
        << QByteArray("just a note\n") << QStringLiteral("不是配置文件：%1\r\n表格未改动。");
    QTest::newRow("UTF-8, as Linux editors write it")
        << QByteArray("[\xE5\xAD\xA6\xE4\xB9\xA0\xE5\x8C\xBA\xE6\x8C\x87\xE4\xBB\xA4"
                      "1]\n\xE6\x95\xB0\xE6\x8D\xAE"
                      "02=0A 0B\n") // [学习区指令1] 数据02
        << QStringLiteral("配置文件 %1 的编码是 UTF-8，已按此编码读取；写回该文件时仍用此编码。");
}

void FileSafetyTest::openingChangesNothingUnlessItReads()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, says);
    WindowFixture f;
    f.window->learningTable().setDataText(2, QStringLiteral("02"));
    const QString caption = f.window->windowTitle();
    const QString chosen = f.folder.filePath(QStringLiteral("客户.tvkcf"));
    if (bytes == "-")
        QVERIFY(QDir().mkpath(chosen));
    else if (!bytes.isEmpty())
        QVERIFY(putFile(chosen, bytes));
    f.dialogs.chooseNext(chosen);
    f.click(QStringLiteral("按钮003"));
    QCOMPARE(f.dialogs.shown.size(), size_t(1));
    QCOMPARE(f.dialogs.shown.front().text, says.arg(QDir::toNativeSeparators(chosen)));
    const bool read = says.contains(QStringLiteral("已按此编码读取"));
    QCOMPARE(f.window->learningTable().dataText(2),
             read ? QStringLiteral("0A 0B") : QStringLiteral("02"));
    QCOMPARE(f.window->windowTitle(),
             read ? MainWindow::titleBase + QDir::toNativeSeparators(chosen) : caption);
    // The dialog remembers the file chosen, whatever became of it.
    f.dialogs.chooseNext(std::nullopt);
    f.click(QStringLiteral("按钮003"));
    QCOMPARE(f.dialogs.fileRequests.back().fileName, chosen);
}

// A close that could keep the table nowhere lets the technician stay, save it elsewhere, and
// close then.
void FileSafetyTest::stayingWhenTheTableWasKeptNowhere()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.window->learningTable().setDataText(1, QStringLiteral("0A 0B"));
    fileaccess::injectSaveFault(fileaccess::FaultStep::Write, ENOSPC, 0);
    auto clearFault =
        qScopeGuard([] { fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0); });
    f.dialogs.answerNext(UserDialogs::answerOk);     // the failed save and spare
    f.dialogs.answerNext(UserDialogs::answerCancel); // close anyway? no
    f.closeWindow();
    QVERIFY(f.window->isVisible());
    QCOMPARE(f.window->learningTable().dataText(1), QStringLiteral("0A 0B"));
    // The port was closed for the shutdown, and the window says so.
    QCOMPARE(f.button(QStringLiteral("按钮1"))->text(), QStringLiteral("启动"));

    fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0);
    QTemporaryDir elsewhere;
    const QString rescued = elsewhere.filePath(QStringLiteral("救回.tvkcf"));
    f.dialogs.chooseNext(rescued);
    f.click(QStringLiteral("按钮004"));
    QCOMPARE(readConfigValues(readIniFile(rescued)).dataText[0], QStringLiteral("0A 0B"));
    const size_t shownBefore = f.dialogs.shown.size();
    f.closeWindow();
    QVERIFY(!f.window->isVisible());
    QCOMPARE(f.dialogs.shown.size(), shownBefore); // saved at last: nothing to ask
    QCOMPARE(readConfigValues(readIniFile(automaticConfigPath(f.folder.path()))).dataText[0],
             QStringLiteral("0A 0B"));
}

void FileSafetyTest::secondSignalEndsAtOnce_data()
{
    QTest::addColumn<int>("second");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
}

// Whatever the first signal's work does, even hang, a second signal ends the process.
void FileSafetyTest::secondSignalEndsAtOnce()
{
    QFETCH(int, second);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hang-when-signalled")});
    QVERIFY(child.waitForStarted(generousMs));
    QVERIFY(waitForLine(child, "ready", generousMs));
    ::kill(pid_t(child.processId()), SIGTERM);
    QVERIFY(waitForLine(child, "ending", generousMs));
    ::kill(pid_t(child.processId()), second);
    QVERIFY(child.waitForFinished(generousMs));
    QCOMPARE(child.exitStatus(), QProcess::CrashExit); // ended by the signal itself
}

void FileSafetyTest::relayctlReadsAsTheWindowDoes_data()
{
    QTest::addColumn<QStringList>("arguments"); // after the command and the file
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says"); // on standard error, %1: the file

    const QByteArray utf8File = "\xEF\xBB\xBF[\xE5\xAD\xA6\xE4\xB9\xA0\xE5\x8C\xBA\xE6\x8C"
                                "\x87\xE4\xBB\xA4"
                                "1]\r\n\xE6\x95\xB0\xE6\x8D\xAE"
                                "01=0A 0B\r\n";
    const QByteArray random = "\x7F\x45\x4C\x46\x02\x01\x01\x9A\xF3\x10";
    // A device that is not there: a command that got as far as the bus would answer 3.
    const QStringList write = {QStringLiteral("--area"), QStringLiteral("all"),
                               QStringLiteral("--yes"), QStringLiteral("--device"),
                               QStringLiteral("/nonexistent/ttyUSB9")};
    QTest::newRow("check: UTF-8 with its mark")
        << QStringList{QStringLiteral("check")} << utf8File << 0
        << QStringLiteral(
               "配置文件 %1 的编码是 UTF-8（带 BOM），已按此编码读取；写回该文件时仍用此编码。");
    QTest::newRow("check: no configuration file") << QStringList{QStringLiteral("check")} << random
                                                  << 1 << QStringLiteral("不是配置文件：%1");
    QTest::newRow("write: no configuration file, nothing on the bus")
        << (QStringList{QStringLiteral("write")} + write) << random << 1
        << QStringLiteral("不是配置文件：%1");
}

// relayctl reads a file by the keeper's rules and says the same words as the window.
void FileSafetyTest::relayctlReadsAsTheWindowDoes()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, bytes);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("楼层A.tvkcf"));
    QVERIFY(putFile(file, bytes));
    arguments.insert(1, file);

    QProcess relayctl;
    relayctl.start(QStringLiteral(RELAYCTL_PATH), arguments);
    QVERIFY(relayctl.waitForFinished(generousMs));
    const QString err = QString::fromUtf8(relayctl.readAllStandardError());
    const QString out = QString::fromUtf8(relayctl.readAllStandardOutput());
    QCOMPARE(relayctl.exitStatus(), QProcess::NormalExit);
    QCOMPARE(relayctl.exitCode(), exitCode);
    QVERIFY2(err.contains(says.arg(file)), qPrintable(err));
    if (exitCode == 0)
        QVERIFY2(out.contains(QStringLiteral("数据全部有效")), qPrintable(out));
    QCOMPARE(fileBytes(file), bytes);
}

int main(int argc, char* argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--hang-when-signalled") == 0)
        return hangWhenSignalled(argc, argv);
    QApplication app(argc, argv);
    FileSafetyTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filesafety.moc"
