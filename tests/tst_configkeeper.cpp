// The keeper of the technician's table, in-process and without a window: files in every
// encoding technicians' editors write, files that are no configuration files or cannot be
// read, saves that fail, and where the table goes then. Each case checks the values read,
// what the technician is told, and the bytes of the files afterwards.
#include "common/GbkText.h"
#include "config/ConfigFile.h"
#include "config/ConfigKeeper.h"
#include "config/FileAccess.h"
#include "files/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Outcome = KeeperAnswer::Outcome;

// Spare files are named after this moment.
QDateTime fixedNow()
{
    // Handed to every keeper as its clock, so spare file names are predictable; spareName must
    // match the name the keeper makes from this moment.
    return QDateTime(QDate(2024, 5, 1), QTime(9, 30, 12));
}
// The spare's name, expected both in the data folder and under each fallback folder that gets the
// table.
const QString spareName = QStringLiteral("配置-20240501-093012.tvkcf");

// Tail of the start message whenever the table begins empty; the keeper's messages join their
// parts with CR LF.
const QString startsEmpty =
    QStringLiteral("\r\n表格从空白开始。关闭时不会覆盖该文件，表格将另存到它旁边的新文件中。");
// Tail of a close message when the table went to a spare; the spare's full path follows directly
// after it.
const QString keptBeside = QStringLiteral("\r\n该文件未被覆盖，表格已另存为：\r\n");

// One section of the table file: its keys are keyPrefix plus a two-digit entry number, 41 of them
// starting at firstEntry.
struct TableSection
{
    const char16_t* name;
    const char16_t* keyPrefix;
    int firstEntry;
};

// The file's sections and keys, spelled out here rather than taken from the code.
const TableSection tableSections[] = {
    {u"学习区指令1", u"数据", 1},        {u"学习区指令2", u"数据", 42},
    {u"学习区指令3", u"数据", 83},       {u"学习区1继电器", u"继电器框", 1},
    {u"学习区2继电器", u"继电器框", 42}, {u"反馈区继电器", u"继电器框", 83},
    {u"学习区1状态", u"功能配置框", 1},  {u"学习区2状态", u"功能配置框", 42},
    {u"反馈区状态", u"功能配置框", 83},
};

// A whole file's text as the program writes it, after `head`.
QString fileText(const ConfigValues& values, const QString& head = {},
                 const QString& lineBreak = QStringLiteral("\r\n"))
{
    // The head comes first, so a file with otherTool has that section before the serial section
    // and then the nine table sections in array order; every line ends with lineBreak, so the
    // LF-only row differs only there.
    QString text = head + QStringLiteral("[串口配置]") + lineBreak + QStringLiteral("端口号=") +
                   values.portNumber + lineBreak + QStringLiteral("波特率=") + values.baudRate +
                   lineBreak;
    for (const TableSection& section : tableSections) {
        const QString prefix = QString::fromUtf16(section.keyPrefix);
        text += QStringLiteral("[%1]").arg(QString::fromUtf16(section.name)) + lineBreak;
        // With first entries 1, 42 and 83, the three sections of each kind cover entries 1 to 123
        // without overlap: 83 + 40 = 123.
        for (int entry = section.firstEntry; entry < section.firstEntry + 41; ++entry) {
            // Entries are numbered from 1 and the arrays from 0, so entry 42 reads index 41.
            const size_t i = size_t(entry - 1);
            // Data text is written as it is; relay and function boxes as decimal indexes, so the
            // -1 from typedValues becomes "-1".
            const QString value = prefix == QStringLiteral("数据") ? values.dataText[i]
                                  : prefix == QStringLiteral("继电器框")
                                      ? QString::number(values.relayIndex[i])
                                      : QString::number(values.functionIndex[i]);
            // Padded to at least two digits: entry 5 gives "05=", entry 123 stays "123=".
            text += prefix + QStringLiteral("%1=").arg(entry, 2, 10, QLatin1Char('0')) + value +
                    lineBreak;
        }
    }
    return text;
}

// Every entry its own values, some of them Chinese.
ConfigValues distinctValues()
{
    ConfigValues values;
    values.portNumber = QStringLiteral("3");
    values.baudRate = QStringLiteral("19200");
    // Fills all 123 entries, so any entry read into the wrong place shows up in compareValues.
    for (int entry = 1; entry <= 123; ++entry) {
        const size_t i = size_t(entry - 1);
        const bool feedback = entry >= 83;
        // Every fourth entry gets Chinese text, the others a hex number in lower case: entry 10
        // gives "0a AB", entry 12 gives "12 中文".
        values.dataText[i] = entry % 4 == 0
                                 ? QStringLiteral("%1 中文").arg(entry)
                                 : QStringLiteral("%1 AB").arg(entry, 2, 16, QLatin1Char('0'));
        // Entries from 83 on are the feedback area, whose indexes stay below 17 and 2, against 18
        // and 5 elsewhere; entry 90 gives relay 5 and function 0.
        values.relayIndex[i] = entry % (feedback ? 17 : 18);
        values.functionIndex[i] = entry % (feedback ? 2 : 5);
    }
    return values;
}

// What the technician typed before closing: the table saved in every case.
ConfigValues typedValues()
{
    // Differs from distinctValues in the port, the first data entry and one relay, so a file
    // written at close can be told from the one read at start.
    ConfigValues values = distinctValues();
    values.portNumber = QStringLiteral("4");
    values.dataText[0] = QStringLiteral("0A 0B");
    // Index 99 is entry 100, in the feedback relay section; the negative index has to be written
    // out as it is.
    values.relayIndex[99] = -1;
    return values;
}

// GBK text whose bytes are UTF-8 as well: "鏁版嵁" is the UTF-8 of "数据".
ConfigValues valuesThatLookLikeUtf8()
{
    // Every data entry gets one of the two strings, so a guess of the encoding from valid UTF-8
    // would misread the whole file; the row using these values expects them read as GBK.
    ConfigValues values = distinctValues();
    for (size_t i = 0; i < values.dataText.size(); ++i)
        values.dataText[i] = i % 2 ? QStringLiteral("鏁版嵁") : QStringLiteral("閰嶇疆 01");
    return values;
}

// Another tool's section, put ahead of the table in most files; every save in place must carry it
// over unchanged.
const QString otherTool = QStringLiteral("[其他工具]\r\n保留=是\r\n");

// Uses the program's own encoder; the bytes spelled out in filesOfEveryEncoding_data check it
// independently.
QByteArray inGbk(const QString& text)
{
    return gbk::encode(text);
}

QByteArray inUtf16(const QString& text, QStringEncoder::Encoding encoding)
{
    QStringEncoder encoder(encoding);
    // The mark is prepended by hand because the encoder is built without the flag that writes one;
    // the row "UTF-16 without its mark" relies on that.
    const QByteArray mark =
        encoding == QStringEncoder::Utf16LE ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    return mark + QByteArray(encoder(text));
}

// A failing QCOMPARE returns from this helper only, so the calling test carries on after a
// mismatch, though QTest has already recorded the failure.
void compareValues(const ConfigValues& actual, const ConfigValues& expected)
{
    QCOMPARE(actual.portNumber, expected.portNumber);
    QCOMPARE(actual.baudRate, expected.baudRate);
    // 123 entries, matching the loop in distinctValues.
    for (size_t i = 0; i < 123; ++i) {
        QCOMPARE(actual.dataText[i], expected.dataText[i]);
        QCOMPARE(actual.relayIndex[i], expected.relayIndex[i]);
        QCOMPARE(actual.functionIndex[i], expected.functionIndex[i]);
    }
}

// Hidden and system entries are included, so a temporary or partial file left behind by a save
// shows up when the lists are compared.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

// A data folder, and a fallback folder that no test expects to be used unless it says so.
struct Folders
{
    // Only data is created; fallback is just a path under root, and it exists only if something
    // makes it.
    Folders()
        : data(root.filePath(QStringLiteral("data"))),
          fallback(root.filePath(QStringLiteral("fallback")))
    {
        QDir().mkpath(data);
    }
    // fixedNow as the clock, so the spares are named spareName.
    ConfigKeeper keeper(const QStringList& fallbacks) const
    {
        return ConfigKeeper(data, fallbacks, &fixedNow);
    }
    // The usual keeper: the single fallback folder.
    ConfigKeeper keeper() const { return keeper({fallback}); }
    QString automatic() const
    {
        // Native separators, since these paths are compared with the paths in the keeper's
        // messages.
        return QDir::toNativeSeparators(data + QStringLiteral("/配置.tvk"));
    }
    QString spare() const { return QDir::toNativeSeparators(data + QLatin1Char('/') + spareName); }

    QTemporaryDir root;
    QString data;
    QString fallback;
};

// Removes any save fault injected into fileaccess, so later saves run normally.
void clearFault()
{
    fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0);
}

} // namespace

// Lets ConfigValues and Outcome be data columns and be read with QFETCH.
Q_DECLARE_METATYPE(ConfigValues)
Q_DECLARE_METATYPE(KeeperAnswer::Outcome)

class ConfigKeeperTest : public QObject
{
    Q_OBJECT
private slots:
    void filesOfEveryEncoding_data();
    void filesOfEveryEncoding();
    void unreadableFileAtStart_data();
    void unreadableFileAtStart();
    void failedSaveAtClose_data();
    void failedSaveAtClose();
    void tableGoesToAFallbackFolder();
    void changedFileIsNotReplaced_data();
    void changedFileIsNotReplaced();
    void mendedFileOpenedAgainIsSavedAsUsual();
    void saveAs_data();
    void saveAs();
    void openRefusals_data();
    void openRefusals();
    void tableFileForRelayctl_data();
    void tableFileForRelayctl();
};

void ConfigKeeperTest::filesOfEveryEncoding_data()
{
    // Each row: the automatic file's bytes, whether they are a configuration file, the values
    // read, the encoding named at start and the file's bytes after the close.
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("configuration");
    QTest::addColumn<ConfigValues>("read");
    QTest::addColumn<QString>("encoding"); // named to the technician; empty for GBK
    QTest::addColumn<QByteArray>("saved"); // the file after the save at close

    const ConfigValues values = distinctValues();
    const QString typed = fileText(typedValues(), otherTool);
    // Rows for configuration files; the other lambda expects empty values, no named encoding and
    // the file left exactly as it was.
    const auto row = [&](const char* name, const QByteArray& bytes, const QString& encoding,
                         const QByteArray& saved, const ConfigValues& read) {
        QTest::newRow(name) << bytes << true << read << encoding << saved;
    };
    const auto notConfiguration = [](const char* name, const QByteArray& bytes) {
        QTest::newRow(name) << bytes << false << ConfigValues() << QString() << bytes;
    };

    // The full 371-key file, as Windows writes it: the names' GBK bytes spelled out once.
    const QByteArray gbkFile = inGbk(fileText(values, otherTool));
    // Compares the encoder's output with bytes written out independently, so a wrong encoder
    // cannot make the expected and the actual bytes agree.
    QVERIFY(gbkFile.contains(
        "\r\n[\xB4\xAE\xBF\xDA\xC5\xE4\xD6\xC3]\r\n\xB6\xCB\xBF\xDA\xBA\xC5=3\r\n"));
    // A GBK file is saved as GBK with the other tool's section still ahead of the table, and no
    // encoding is named.
    row("GBK, CR LF", gbkFile, {}, inGbk(typed), values);
    row("GBK, LF only",
        inGbk(fileText(values, QStringLiteral("[其他工具]\n保留=是\n"), QStringLiteral("\n"))), {},
        inGbk(
            fileText(typedValues(), QStringLiteral("[其他工具]\n保留=是\n"), QStringLiteral("\n"))),
        values);
    row("GBK whose values are UTF-8 by chance",
        inGbk(fileText(valuesThatLookLikeUtf8(), otherTool)), {}, inGbk(typed),
        valuesThatLookLikeUtf8());
    // A non-GBK file is written back in its own encoding, with its mark kept when it had one.
    row("UTF-8", fileText(values, otherTool).toUtf8(), QStringLiteral("UTF-8"), typed.toUtf8(),
        values);
    row("UTF-8 with its mark", "\xEF\xBB\xBF" + fileText(values, otherTool).toUtf8(),
        QStringLiteral("UTF-8（带 BOM）"), "\xEF\xBB\xBF" + typed.toUtf8(), values);
    row("UTF-16 LE with its mark", inUtf16(fileText(values, otherTool), QStringEncoder::Utf16LE),
        QStringLiteral("UTF-16 LE（带 BOM）"), inUtf16(typed, QStringEncoder::Utf16LE), values);
    row("UTF-16 BE with its mark", inUtf16(fileText(values, otherTool), QStringEncoder::Utf16BE),
        QStringLiteral("UTF-16 BE（带 BOM）"), inUtf16(typed, QStringEncoder::Utf16BE), values);
    // As on Windows: nothing in it, so nothing is lost by filling it.
    row("empty file", QByteArray(), {}, inGbk(fileText(typedValues())), ConfigValues());

    // A seeded generator, so the random bytes are the same on every run.
    QByteArray random(4096, Qt::Uninitialized);
    QRandomGenerator generator(20240501);
    for (char& byte : random)
        byte = char(generator.bounded(256));
    notConfiguration("random bytes", random);
    notConfiguration("a text file with other sections",
                     inGbk(QStringLiteral("[其他]\r\n名称=楼层A\r\n[串口]\r\n端口=3\r\n")));
    QStringEncoder withoutMark(QStringEncoder::Utf16LE);
    // UTF-16 without a mark is not recognised, so it counts as not a configuration file.
    notConfiguration("UTF-16 without its mark", withoutMark(fileText(values)));
}

// The automatic file at start, then the save at close; and the same bytes opened as a file of
// the technician's.
void ConfigKeeperTest::filesOfEveryEncoding()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, configuration);
    QFETCH(ConfigValues, read);
    QFETCH(QString, encoding);
    QFETCH(QByteArray, saved);

    Folders folders;
    const QString automatic = folders.automatic();
    QVERIFY(putFile(automatic, bytes));
    ConfigKeeper keeper = folders.keeper();

    const KeeperAnswer start = keeper.loadAtStart();
    // Values are present even for a file that is no configuration file: the table starts empty
    // rather than absent.
    QVERIFY(start.values);
    compareValues(*start.values, read);
    if (configuration) {
        QCOMPARE(start.outcome, Outcome::Loaded);
        // Only a non-GBK encoding is named to the technician; a GBK file loads without a message.
        QCOMPARE(start.message,
                 encoding.isEmpty()
                     ? QString()
                     : QStringLiteral(
                           "配置文件 %1 的编码是 %2，已按此编码读取；写回该文件时仍用此编码。")
                           .arg(automatic, encoding));
    } else {
        QCOMPARE(start.outcome, Outcome::StartedEmpty);
        QCOMPARE(start.message, QStringLiteral("不是配置文件：%1").arg(automatic) + startsEmpty);
    }

    const KeeperAnswer close = keeper.saveAtClose(typedValues());
    // tableKept holds both after a save in place and after a spare.
    QVERIFY(keeper.tableKept());
    QCOMPARE(fileBytes(automatic), saved);
    if (configuration) {
        QCOMPARE(close.outcome, Outcome::Saved);
        QCOMPARE(close.where, automatic);
        QCOMPARE(close.message, QString());
        // Only the automatic file is left in the data folder: no spare and no temporary file from
        // the save.
        QCOMPARE(filesIn(folders.data), QStringList{QStringLiteral("配置.tvk")});
    } else {
        // Never written into: the table goes beside it, in a file of the tool's own.
        QCOMPARE(close.outcome, Outcome::KeptElsewhere);
        QCOMPARE(close.where, folders.spare());
        QCOMPARE(close.message,
                 QStringLiteral("不是配置文件：%1").arg(automatic) + keptBeside + folders.spare());
        // The spare holds the table alone, in GBK, without the other tool's section of the
        // unreadable original.
        QCOMPARE(fileBytes(folders.spare()), inGbk(fileText(typedValues())));
    }

    // The same bytes under a name of the technician's, outside the data folder.
    const QString chosen = QDir(folders.root.path()).filePath(QStringLiteral("楼层A.tvkcf"));
    QVERIFY(putFile(chosen, bytes));
    const KeeperAnswer opened = keeper.open(chosen);
    if (configuration) {
        QCOMPARE(opened.outcome, Outcome::Loaded);
        QVERIFY(opened.values);
        compareValues(*opened.values, read);
        // A message appears exactly when an encoding is named, and it then names the chosen file.
        QCOMPARE(opened.message.isEmpty(), encoding.isEmpty());
        QVERIFY2(encoding.isEmpty() || opened.message.contains(chosen), qPrintable(opened.message));
    } else {
        QCOMPARE(opened.outcome, Outcome::Refused);
        QVERIFY(!opened.values);
        // No values come back with a refusal, so the caller's table stays as it was.
        QCOMPARE(opened.message, QStringLiteral("不是配置文件：%1\r\n表格未改动。").arg(chosen));
    }
}

void ConfigKeeperTest::unreadableFileAtStart_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Each reason is the part after the colon in the start message; the test builds the full text
    // from it.
    QTest::newRow("folder") << QStringLiteral("folder")
                            << QStringLiteral("不是普通文件，而是一个文件夹");
    QTest::newRow("FIFO") << QStringLiteral("fifo")
                          << QStringLiteral("不是普通文件，而是一个管道（FIFO）");
    QTest::newRow("link to /dev/zero")
        << QStringLiteral("zero")
        << QStringLiteral("不是普通文件，而是一个字符设备（经由指向 /dev/zero 的链接）");
    // The byte counts are the limit and one past it, matching the large case, which truncates the
    // file to fileaccess::maxFileSize + 1.
    QTest::newRow("over the limit")
        << QStringLiteral("large")
        << QStringLiteral("文件过大（67108865 字节，上限为 67108864 字节）");
    // Reading /proc/self/mem from its start fails with EIO on Linux, as address zero is not
    // mapped.
    QTest::newRow("read error") << QStringLiteral("memory")
                                << QStringLiteral(
                                       "输入/输出错误，磁盘或设备可能有故障（Input/output error）");
    // One byte appended to UTF-16 text makes its byte count odd.
    QTest::newRow("UTF-16 with an odd byte")
        << QStringLiteral("odd")
        << QStringLiteral(
               "UTF-16 LE（带 BOM）文本不完整（字节数为奇数，或有不成对的代理项），无法原样写回");
}

// A file that is there but cannot be read: the table starts empty, and the file is left as
// it is at close, the table beside it.
void ConfigKeeperTest::unreadableFileAtStart()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    Folders folders;
    const QString automatic = folders.automatic();
    // The path's bytes for the POSIX calls below.
    const QByteArray name = QFile::encodeName(automatic);
    if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(automatic));
    else if (kind == QStringLiteral("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    else if (kind == QStringLiteral("zero"))
        QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
    else if (kind == QStringLiteral("memory"))
        QCOMPARE(::symlink("/proc/self/mem", name.constData()), 0);
    else if (kind == QStringLiteral("large"))
        QVERIFY(putFile(automatic, inGbk(fileText(distinctValues()))) &&
                ::truncate(name.constData(), fileaccess::maxFileSize + 1) == 0);
    else
        QVERIFY(
            putFile(automatic, inUtf16(fileText(distinctValues()), QStringEncoder::Utf16LE) + 'x'));
    // lstat, not stat, so a link is recorded as the link and not as its target.
    struct stat before;
    QCOMPARE(::lstat(name.constData(), &before), 0);

    ConfigKeeper keeper = folders.keeper();
    const KeeperAnswer start = keeper.loadAtStart();
    QCOMPARE(start.outcome, Outcome::StartedEmpty);
    compareValues(start.values.value(), ConfigValues());
    const QString unreadable = QStringLiteral("无法读取配置文件 %1：%2").arg(automatic, reason);
    QCOMPARE(start.message, unreadable + startsEmpty);

    // Opening it later is refused just the same.
    const KeeperAnswer opened = keeper.open(automatic);
    QCOMPARE(opened.outcome, Outcome::Refused);
    // The same reason as at start, but a tail saying the table is unchanged.
    QCOMPARE(opened.message, unreadable + QStringLiteral("\r\n表格未改动。"));

    const KeeperAnswer close = keeper.saveAtClose(typedValues());
    QCOMPARE(close.outcome, Outcome::KeptElsewhere);
    QCOMPARE(close.message, unreadable + keptBeside + folders.spare());
    QCOMPARE(fileBytes(folders.spare()), inGbk(fileText(typedValues())));
    struct stat after;
    QCOMPARE(::lstat(name.constData(), &after), 0);
    // Mode, size and the nanoseconds of the modification time are unchanged, so the file was
    // neither replaced nor written at close.
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    QCOMPARE(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

void ConfigKeeperTest::failedSaveAtClose_data()
{
    using fileaccess::FaultStep;
    // Columns: the mode set on the automatic file, the save step to fail, its errno, the bytes
    // written before it fails and a part of the expected message.
    QTest::addColumn<int>("mode");
    QTest::addColumn<FaultStep>("fault");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("afterBytes");
    QTest::addColumn<QString>("reason");

    // The file cannot be replaced; a new file beside it can be written.
    QTest::newRow("read-only") << 0444 << FaultStep::None << 0 << qint64(0)
                               << QStringLiteral("文件为只读，配置未保存：");
    // As root the permission bits stop neither read nor write, so the keeper names the 000 mode
    // itself; as an ordinary user the failure is reported as a lack of permission.
    QTest::newRow("no permission bits")
        << 0000 << FaultStep::None << 0 << qint64(0)
        << (::geteuid() == 0 ? QStringLiteral("文件的权限为 000（不允许任何人读写），配置未保存：")
                             : QStringLiteral("没有权限"));
    // Nothing can be written anywhere.
    QTest::newRow("disk full") << 0644 << FaultStep::Write << ENOSPC << qint64(0)
                               << QStringLiteral("写入失败（磁盘已满");
    // The fault comes after 4096 bytes have been written, and the original must still be intact
    // afterwards.
    QTest::newRow("disk full after 4 KB") << 0644 << FaultStep::Write << ENOSPC << qint64(4096)
                                          << QStringLiteral("写入失败（磁盘已满");
    QTest::newRow("device fails when flushed") << 0644 << FaultStep::Sync << EIO << qint64(0)
                                               << QStringLiteral("写入磁盘失败（输入/输出错误");
}

void ConfigKeeperTest::failedSaveAtClose()
{
    QFETCH(int, mode);
    QFETCH(fileaccess::FaultStep, fault);
    QFETCH(int, error);
    QFETCH(qint64, afterBytes);
    QFETCH(QString, reason);
    Folders folders;
    const QString automatic = folders.automatic();
    const QByteArray original = inGbk(fileText(distinctValues(), otherTool));
    QVERIFY(putFile(automatic, original));
    QCOMPARE(::chmod(QFile::encodeName(automatic).constData(), mode_t(mode)), 0);
    // Puts the mode back on every way out of the test, a failed check included.
    const auto unlock =
        qScopeGuard([&] { ::chmod(QFile::encodeName(automatic).constData(), 0644); });
    ConfigKeeper keeper = folders.keeper();
    const KeeperAnswer start = keeper.loadAtStart();
    // An ordinary user cannot read a mode-000 file at start, so the start is checked only where it
    // can be read.
    if (mode != 0 || ::geteuid() == 0) {
        QCOMPARE(start.outcome, Outcome::Loaded);
        QCOMPARE(start.message, QString());
    }

    // The fault stays until cleared: it is cleared right after the save, and the guard clears it
    // too if a check returns early.
    fileaccess::injectSaveFault(fault, error, afterBytes);
    const auto clear = qScopeGuard(&clearFault);
    const KeeperAnswer close = keeper.saveAtClose(typedValues());
    clearFault();
    QVERIFY2(close.message.contains(reason), qPrintable(close.message));
    QVERIFY2(close.message.contains(automatic), qPrintable(close.message));
    ::chmod(QFile::encodeName(automatic).constData(), 0644);
    // Whatever failed, the automatic file keeps its original bytes.
    QCOMPARE(fileBytes(automatic), original);
    if (fault == fileaccess::FaultStep::None) {
        QCOMPARE(close.outcome, Outcome::KeptElsewhere);
        QVERIFY(keeper.tableKept());
        QVERIFY2(close.message.endsWith(keptBeside + folders.spare()), qPrintable(close.message));
        // What else the file held is kept with the table.
        if (start.outcome == Outcome::Loaded)
            QCOMPARE(fileBytes(folders.spare()), inGbk(fileText(typedValues(), otherTool)));
    } else {
        QCOMPARE(close.outcome, Outcome::NotKept);
        QVERIFY(!keeper.tableKept());
        QCOMPARE(close.where, QString());
        // The save, the spare beside it, and the fallback folder: each named with its reason.
        const QStringList lines = close.message.split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("配置文件保存失败："));
        QCOMPARE(lines.value(2), QStringLiteral("该文件未被覆盖；表格另存也失败了："));
        QVERIFY2(lines.value(3).endsWith(folders.spare()), qPrintable(close.message));
        QVERIFY2(lines.value(4).endsWith(
                     QDir::toNativeSeparators(folders.fallback + QLatin1Char('/') + spareName)),
                 qPrintable(close.message));
        QCOMPARE(lines.size(), 5);
        // No partial spare is left in the data folder.
        QCOMPARE(filesIn(folders.data), QStringList{QStringLiteral("配置.tvk")});
    }
}

// A data folder that cannot take the table is said at start; at close the table goes to the
// first fallback folder that takes it, and the message says where and why.
void ConfigKeeperTest::tableGoesToAFallbackFolder()
{
    QTemporaryDir root;
    // A plain file where a folder belongs, so the data folder beneath it can never be made.
    const QString plain = root.filePath(QStringLiteral("plain"));
    QVERIFY(putFile(plain, "x"));
    const QString data = plain + QStringLiteral("/relaytool");
    // The first fallback is blocked the same way; the data folder is listed again, and the
    // temporary folder is the one expected to take the table.
    const QString unusable = root.filePath(QStringLiteral("plain/user"));
    const QString temporary = root.filePath(QStringLiteral("tmp"));
    ConfigKeeper keeper(data, {unusable, data, temporary}, &fixedNow);

    const KeeperAnswer start = keeper.loadAtStart();
    // Loaded, not StartedEmpty: no file can exist there, and the message warns that the table will
    // go elsewhere.
    QCOMPARE(start.outcome, Outcome::Loaded);
    QCOMPARE(
        start.message,
        QStringLiteral("数据文件夹 %1 无法保存表格：无法创建文件夹 %2（路径中有一部分不是文件夹"
                       "（Not a directory））\r\n关闭时表格将保存到别处，并告知保存位置。")
            .arg(data, data));

    const KeeperAnswer close = keeper.saveAtClose(typedValues());
    const QString kept = temporary + QLatin1Char('/') + spareName;
    QCOMPARE(close.outcome, Outcome::KeptElsewhere);
    QCOMPARE(close.where, kept);
    QVERIFY(keeper.tableKept());
    QCOMPARE(fileBytes(kept), inGbk(fileText(typedValues())));
    // Each place that failed is listed with its path before the place that took the table; the
    // data folder appears for the automatic file and again for its spare.
    const QStringList lines = close.message.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(0), QStringLiteral("配置文件保存失败："));
    QVERIFY2(lines.value(1).endsWith(data + QStringLiteral("/配置.tvk")),
             qPrintable(close.message));
    QCOMPARE(lines.value(2), QStringLiteral("该文件未被覆盖；另存失败："));
    QVERIFY2(lines.value(3).endsWith(data + QLatin1Char('/') + spareName),
             qPrintable(close.message));
    QVERIFY2(lines.value(4).endsWith(unusable + QLatin1Char('/') + spareName),
             qPrintable(close.message));
    QCOMPARE(lines.mid(5), (QStringList{QStringLiteral("表格已另存为："), kept}));
    // The blocking file is left as it was.
    QCOMPARE(fileBytes(plain), QByteArray("x"));
}

void ConfigKeeperTest::changedFileIsNotReplaced_data()
{
    // thereAtStart: the automatic file exists before loadAtStart; changedByAnother: it is written
    // behind the keeper's back rather than by its saveAs.
    QTest::addColumn<bool>("thereAtStart");
    QTest::addColumn<bool>("changedByAnother");
    QTest::newRow("saved by another window") << true << true;
    QTest::newRow("made by another window") << false << true;
    QTest::newRow("saved here by Save As") << true << false;
}

// The automatic file as the keeper found it is what it replaces at close; one that changed
// meanwhile holds somebody's table, which stays. What the keeper itself wrote is its own.
void ConfigKeeperTest::changedFileIsNotReplaced()
{
    QFETCH(bool, thereAtStart);
    QFETCH(bool, changedByAnother);
    Folders folders;
    const QString automatic = folders.automatic();
    if (thereAtStart)
        QVERIFY(putFile(automatic, inGbk(fileText(distinctValues()))));
    ConfigKeeper keeper = folders.keeper();
    keeper.loadAtStart();

    ConfigValues others = distinctValues();
    // One changed entry makes the other window's file differ from what was there at start.
    others.dataText[5] = QStringLiteral("66");
    const QByteArray theirs = inGbk(fileText(others));
    if (changedByAnother) {
        QVERIFY(putFile(automatic, theirs));
    } else {
        // Save As to the automatic path is the keeper's own write, so the close afterwards may
        // still replace the file.
        QCOMPARE(keeper.saveAs(automatic, others).outcome, Outcome::Saved);
        QCOMPARE(fileBytes(automatic), theirs);
    }
    const KeeperAnswer close = keeper.saveAtClose(typedValues());
    if (changedByAnother) {
        QCOMPARE(close.outcome, Outcome::KeptElsewhere);
        QCOMPARE(fileBytes(automatic), theirs);
        QCOMPARE(close.message,
                 QStringLiteral("配置文件 %1 在本程序运行期间被改动过（也许是另一个窗口保存的）。")
                         .arg(automatic) +
                     keptBeside + folders.spare());
        // The other window's file stays, and the spare gets the typed table.
        QCOMPARE(fileBytes(folders.spare()), inGbk(fileText(typedValues())));
    } else {
        QCOMPARE(close.outcome, Outcome::Saved);
        QCOMPARE(fileBytes(automatic), inGbk(fileText(typedValues())));
        QCOMPARE(filesIn(folders.data), QStringList{QStringLiteral("配置.tvk")});
    }
}

// Once the technician has mended the automatic file and opened it, the table comes from it,
// and the save at close replaces it as usual.
void ConfigKeeperTest::mendedFileOpenedAgainIsSavedAsUsual()
{
    Folders folders;
    const QString automatic = folders.automatic();
    // Not a configuration file, so the start begins empty and a close would put the table beside
    // it.
    QVERIFY(putFile(automatic, "\x01\x02 not a table"));
    ConfigKeeper keeper = folders.keeper();
    QCOMPARE(keeper.loadAtStart().outcome, Outcome::StartedEmpty);

    QVERIFY(putFile(automatic, inGbk(fileText(distinctValues()))));
    // Opening the mended file makes it the table's source again, so the close replaces it with no
    // spare.
    const KeeperAnswer opened = keeper.open(automatic);
    QCOMPARE(opened.outcome, Outcome::Loaded);
    const KeeperAnswer close = keeper.saveAtClose(typedValues());
    QCOMPARE(close.outcome, Outcome::Saved);
    QCOMPARE(fileBytes(automatic), inGbk(fileText(typedValues())));
    QCOMPARE(filesIn(folders.data), QStringList{QStringLiteral("配置.tvk")});
}

void ConfigKeeperTest::saveAs_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QByteArray>("saved"); // the file afterwards
    QTest::addColumn<QString>("message");  // %1: the file

    // A file with another section; in the second row the table is appended after that section
    // rather than replacing it.
    const QByteArray other = inGbk(QStringLiteral("[其他]\r\n名称=楼层A\r\n"));
    QTest::newRow("a new file") << QStringLiteral("new") << Outcome::Saved
                                << inGbk(fileText(typedValues())) << QString();
    // The dialog asked before replacing it; what else it holds stays, as on Windows.
    QTest::newRow("a file with other sections")
        << QStringLiteral("other") << Outcome::Saved << other + inGbk(fileText(typedValues()))
        << QString();
    QTest::newRow("a UTF-16 file stays UTF-16")
        << QStringLiteral("utf16") << Outcome::Saved
        << inUtf16(fileText(typedValues(), otherTool), QStringEncoder::Utf16LE) << QString();
    // Refused before anything is written; the test checks that the link still points where it did.
    QTest::newRow("a file that cannot be read")
        << QStringLiteral("memory") << Outcome::Refused << QByteArray()
        << QStringLiteral("无法读取配置文件 %1：输入/输出错误，磁盘或设备可能有故障（Input/output "
                          "error）\r\n为免丢失该文件中的内容，配置未写入该"
                          "文件，请另选文件名。");
    // Read-only: NotKept and the file unchanged, and unlike at close no spare is tried.
    QTest::newRow("a read-only file")
        << QStringLiteral("read-only") << Outcome::NotKept << other
        << QStringLiteral("配置文件保存失败：\r\n文件为只读，配置未保存：%1");
}

void ConfigKeeperTest::saveAs()
{
    QFETCH(QString, kind);
    QFETCH(Outcome, outcome);
    QFETCH(QByteArray, saved);
    QFETCH(QString, message);
    Folders folders;
    // Outside the data folder, which must stay empty after any Save As.
    const QString chosen = QDir(folders.root.path()).filePath(QStringLiteral("楼层A.tvkcf"));
    const QByteArray name = QFile::encodeName(chosen);
    if (kind == QStringLiteral("other") || kind == QStringLiteral("read-only"))
        QVERIFY(putFile(chosen, inGbk(QStringLiteral("[其他]\r\n名称=楼层A\r\n"))));
    if (kind == QStringLiteral("read-only"))
        QCOMPARE(::chmod(name.constData(), 0444), 0);
    if (kind == QStringLiteral("utf16"))
        QVERIFY(putFile(chosen,
                        inUtf16(fileText(distinctValues(), otherTool), QStringEncoder::Utf16LE)));
    if (kind == QStringLiteral("memory"))
        QCOMPARE(::symlink("/proc/self/mem", name.constData()), 0);

    ConfigKeeper keeper = folders.keeper();
    keeper.loadAtStart();
    const KeeperAnswer answer = keeper.saveAs(chosen, typedValues());
    QCOMPARE(answer.outcome, outcome);
    QCOMPARE(answer.message, message.isEmpty() ? QString() : message.arg(chosen));
    // Only a successful save counts as keeping the table.
    QCOMPARE(keeper.tableKept(), outcome == Outcome::Saved);
    QCOMPARE(answer.where, outcome == Outcome::Saved ? chosen : QString());
    if (kind == QStringLiteral("memory"))
        QCOMPARE(QFileInfo(chosen).symLinkTarget(), QStringLiteral("/proc/self/mem"));
    else
        QCOMPARE(fileBytes(chosen), saved);
    QCOMPARE(filesIn(folders.data), QStringList());
}

void ConfigKeeperTest::openRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message"); // %1: the file
    QTest::newRow("gone since the dialog")
        << QStringLiteral("missing") << QStringLiteral("配置文件不存在：%1\r\n表格未改动。");
    QTest::newRow("a folder")
        << QStringLiteral("folder")
        << QStringLiteral("无法读取配置文件 %1：不是普通文件，而是一个文件夹\r\n表格未改动。");
    // A file of blanks loads as an empty table, with no message.
    QTest::newRow("only blanks: an empty table") << QStringLiteral("blank") << QString();
}

// An open that is refused leaves the table as it was; the automatic file's rules stay.
void ConfigKeeperTest::openRefusals()
{
    QFETCH(QString, kind);
    QFETCH(QString, message);
    Folders folders;
    const QString chosen = QDir(folders.root.path()).filePath(QStringLiteral("客户.tvkcf"));
    if (kind == QStringLiteral("folder"))
        QVERIFY(QDir().mkpath(chosen));
    if (kind == QStringLiteral("blank"))
        QVERIFY(putFile(chosen, " \r\n\r\n\t"));
    ConfigKeeper keeper = folders.keeper();
    keeper.loadAtStart();
    const KeeperAnswer opened = keeper.open(chosen);
    if (message.isEmpty()) {
        QCOMPARE(opened.outcome, Outcome::Loaded);
        compareValues(opened.values.value(), ConfigValues());
        QCOMPARE(opened.message, QString());
    } else {
        QCOMPARE(opened.outcome, Outcome::Refused);
        QVERIFY(!opened.values);
        QCOMPARE(opened.message, message.arg(chosen));
    }
    // After any of these opens the automatic file, absent in this test, is still written at close.
    QCOMPARE(keeper.saveAtClose(typedValues()).outcome, Outcome::Saved);
}

void ConfigKeeperTest::tableFileForRelayctl_data()
{
    // "-" stands for no file at all.
    QTest::addColumn<QByteArray>("bytes"); // "-": no file
    QTest::addColumn<bool>("table");
    QTest::addColumn<QString>("message"); // %1: the file
    QTest::newRow("GBK") << inGbk(fileText(distinctValues())) << true << QString();
    QTest::newRow("UTF-8")
        << fileText(distinctValues()).toUtf8() << true
        << QStringLiteral("配置文件 %1 的编码是 UTF-8，已按此编码读取；写回该文件时仍用此编码。");
    QTest::newRow("missing") << QByteArray("-") << false << QStringLiteral("配置文件不存在：%1");
    QTest::newRow("not a configuration file")
        << QByteArray("hello\n") << false << QStringLiteral("不是配置文件：%1");
}

void ConfigKeeperTest::tableFileForRelayctl()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, table);
    QFETCH(QString, message);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("楼层A.tvkcf"));
    if (bytes != "-")
        QVERIFY(putFile(path, bytes));
    // Read without a keeper or data folder.
    const TableFileRead read = readTableFile(path);
    QCOMPARE(bool(read.values), table);
    if (table)
        compareValues(*read.values, distinctValues());
    QCOMPARE(read.message, message.isEmpty() ? QString() : message.arg(path));
    // Reading never changes the file; a missing file must stay missing, which fileBytes reports as
    // "<unreadable>".
    QCOMPARE(fileBytes(path), bytes == "-" ? QByteArray("<unreadable>") : bytes);
}

// Runs without a GUI: the keeper needs no window.
QTEST_GUILESS_MAIN(ConfigKeeperTest)
#include "tst_configkeeper.moc"
