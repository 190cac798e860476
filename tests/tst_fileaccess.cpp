// The contract of reading and replacing whole files, run against each implementation: the
// POSIX one, and the one on Qt's file classes that Windows builds use (RELAY_QT_FILE_ACCESS).
#include "config/FileAccess.h"
#include "files/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

#ifdef RELAY_QT_FILE_ACCESS
// qtFiles picks the expected reason texts. Where the Qt implementation reports less detail, rows
// expect a shorter text or only a non-empty reason.
constexpr bool qtFiles = true;
#else
constexpr bool qtFiles = false;
#endif

// Adapts replaceFile to the bool-plus-reason form the tests use; the reason is copied even when
// the write succeeds.
bool replace(const QString& path, const QByteArray& bytes, QString* reason)
{
    const fileaccess::WriteResult result = fileaccess::replaceFile(path, bytes);
    *reason = result.reason;
    return result.written;
}

} // namespace

class FileAccessTest : public QObject
{
    Q_OBJECT

private slots:
    void readingLooksBeforeOpening_data();
    void readingLooksBeforeOpening();
    void readWithoutPermission_data();
    void readWithoutPermission();

    void writeFile_data();
    void writeFile();
    void permissionBitsAreRespected_data();
    void permissionBitsAreRespected();
    void failedSaveStepKeepsOldFile_data();
    void failedSaveStepKeepsOldFile();
    void specialFilesAreNotReplaced_data();
    void specialFilesAreNotReplaced();
    void savingThroughALinkReplacesItsFile();
    void unusableFolderIsReported();
    void folderWithoutWritePermission();
    void interruptedWriteKeepsOldFile_data();
    void interruptedWriteKeepsOldFile();

    void folderThatTakesAFile_data();
    void folderThatTakesAFile();
};

// Each row names a file made in a fresh folder, the outcome readWholeFile must report, and a part
// the reason must contain. An empty expected reason matches any reason text.
void FileAccessTest::readingLooksBeforeOpening_data()
{
    using Outcome = fileaccess::ReadResult::Outcome;
    QTest::addColumn<QString>("name");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("reason"); // part of the reason; Qt's file classes tell less

    // A missing file, a missing folder, a regular file used as a folder and a link with no target
    // all count as Missing rather than as read errors.
    QTest::newRow("missing file") << QStringLiteral("missing.tvk") << Outcome::Missing << QString();
    QTest::newRow("missing folder")
        << QStringLiteral("nowhere/missing.tvk") << Outcome::Missing << QString();
    QTest::newRow("a file where a folder should be")
        << QStringLiteral("plain/inside.tvk") << Outcome::Missing << QString();
    QTest::newRow("link to nothing")
        << QStringLiteral("dangling.tvk") << Outcome::Missing << QString();
    QTest::newRow("empty file") << QStringLiteral("empty.tvk") << Outcome::Read << QString();
    QTest::newRow("file at the size limit")
        << QStringLiteral("limit.tvk") << Outcome::Read << QString();
    QTest::newRow("folder") << QStringLiteral("folder.tvk") << Outcome::NotAFile
                            << QStringLiteral("不是普通文件，而是一个文件夹");
    QTest::newRow("FIFO") << QStringLiteral("fifo.tvk") << Outcome::NotAFile
                          << (qtFiles ? QStringLiteral("不是普通文件，而是一个特殊文件")
                                      : QStringLiteral("不是普通文件，而是一个管道（FIFO）"));
    QTest::newRow("socket") << QStringLiteral("socket.tvk") << Outcome::NotAFile
                            << (qtFiles ? QStringLiteral("不是普通文件，而是一个特殊文件")
                                        : QStringLiteral("不是普通文件，而是一个套接字"));
    QTest::newRow("link to /dev/zero")
        << QStringLiteral("zero.tvk") << Outcome::NotAFile
        << (qtFiles ? QStringLiteral("不是普通文件，而是一个特殊文件")
                    : QStringLiteral("一个字符设备（经由指向 /dev/zero 的链接）"));
    // big.tvk is truncated to one byte over maxFileSize, and the reason must quote both the actual
    // size and the limit.
    QTest::newRow("file over the size limit")
        << QStringLiteral("big.tvk") << Outcome::TooLarge
        << QStringLiteral("文件过大（67108865 字节，上限为 67108864 字节）");
    QTest::newRow("read error") << QStringLiteral("memory.tvk") << Outcome::Unreadable
                                << (qtFiles ? QString() : QStringLiteral("输入/输出错误"));
}

// Each file is looked at before it is opened: none of these may block or read without end.
void FileAccessTest::readingLooksBeforeOpening()
{
    QFETCH(QString, name);
    QFETCH(fileaccess::ReadResult::Outcome, outcome);
    QFETCH(QString, reason);
    // Every kind of file the rows use is made each time, then only the row's own file is read.
    QTemporaryDir folder;
    const QDir dir(folder.path());
    const auto at = [&](const char* file) {
        return QFile::encodeName(dir.filePath(QString::fromUtf8(file)));
    };
    QVERIFY(putFile(dir.filePath(QStringLiteral("plain")), "x"));
    QVERIFY(putFile(dir.filePath(QStringLiteral("empty.tvk")), ""));
    QVERIFY(dir.mkdir(QStringLiteral("folder.tvk")));
    QCOMPARE(::mkfifo(at("fifo.tvk").constData(), 0644), 0);
    // Binding a Unix socket leaves a socket file at the path; the guard closes the descriptor when
    // the test ends.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const auto closeSocket = qScopeGuard([listening] { ::close(listening); });
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray socketPath = at("socket.tvk");
    // The path must be shorter than sun_path so the zero-initialized address keeps a terminating
    // zero.
    QVERIFY(size_t(socketPath.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), size_t(socketPath.size()));
    QCOMPARE(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Reading /dev/zero would never reach end of file, so the link must be refused from what it
    // points to, before any reading.
    QCOMPARE(::symlink("/dev/zero", at("zero.tvk").constData()), 0);
    QCOMPARE(::symlink("nowhere.tvk", at("dangling.tvk").constData()), 0);
    // Reading the process's own memory at address 0 fails with EIO: a real read error.
    QCOMPARE(::symlink("/proc/self/mem", at("memory.tvk").constData()), 0);
    // Sparse: the limits are tested without writing 64 MB.
    QVERIFY(putFile(dir.filePath(QStringLiteral("limit.tvk")), ""));
    // truncate extends the empty file to exactly maxFileSize without writing data. That file must
    // still read, while big.tvk, one byte larger, must not.
    QCOMPARE(::truncate(at("limit.tvk").constData(), fileaccess::maxFileSize), 0);
    QVERIFY(putFile(dir.filePath(QStringLiteral("big.tvk")), "[s]\r\nk=1\r\n"));
    QCOMPARE(::truncate(at("big.tvk").constData(), fileaccess::maxFileSize + 1), 0);

    const QString path = dir.filePath(name);
    const fileaccess::ReadResult read = fileaccess::readWholeFile(path);
    QCOMPARE(read.outcome, outcome);
    // Missing and Read give no reason; only limit.tvk has bytes, all others read as empty. Every
    // other outcome gives no bytes and a reason containing the row's text.
    if (outcome == fileaccess::ReadResult::Outcome::Missing ||
        outcome == fileaccess::ReadResult::Outcome::Read) {
        QVERIFY(read.reason.isEmpty());
        const qsizetype expectedSize =
            name == QStringLiteral("limit.tvk") ? fileaccess::maxFileSize : 0;
        QCOMPARE(read.bytes.size(), expectedSize);
    } else {
        QVERIFY(read.bytes.isEmpty());
        QVERIFY(!read.reason.isEmpty());
        QVERIFY2(read.reason.contains(reason), qPrintable(read.reason));
    }
}

void FileAccessTest::readWithoutPermission_data()
{
    QTest::addColumn<QString>("folderMode");
    QTest::addColumn<QString>("fileMode");
    // Modes are octal. A file with mode 200 can be written but not read, and a folder with mode
    // 600 has no search bit, so the readable file inside cannot be reached.
    QTest::newRow("file without read permission") << QStringLiteral("700") << QStringLiteral("200");
    QTest::newRow("folder without search permission")
        << QStringLiteral("600") << QStringLiteral("600");
}

// A file that is there but cannot be read is not a missing file. Permissions do not hold an
// administrator back, so the reading is done by an ordinary user: this process when it is
// one, otherwise a child that has become user 65534.
void FileAccessTest::readWithoutPermission()
{
    QFETCH(QString, folderMode);
    QFETCH(QString, fileMode);
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(parent.path()).mkdir(QStringLiteral("locked")));
    const QString path = folder + QStringLiteral("/配置.tvk");
    QVERIFY(putFile(path, "[s]\r\nk=1\r\n"));
    // An administrator hands the parent, the folder and the file to user 65534. That user can then
    // pass through the parent, and the permission bits decide what it may read.
    const bool administrator = ::geteuid() == 0;
    const uid_t reader = administrator ? 65534 : ::geteuid();
    const gid_t readerGroup = administrator ? 65534 : ::getegid();
    if (administrator) {
        QCOMPARE(::chown(QFile::encodeName(parent.path()).constData(), reader, readerGroup), 0);
        QCOMPARE(::chown(QFile::encodeName(folder).constData(), reader, readerGroup), 0);
        QCOMPARE(::chown(QFile::encodeName(path).constData(), reader, readerGroup), 0);
    }
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode_t(fileMode.toInt(nullptr, 8))), 0);
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode.toInt(nullptr, 8))),
             0);
    // The guard restores search permission on the folder so QTemporaryDir can remove it.
    const auto unlock = qScopeGuard([&] { ::chmod(QFile::encodeName(folder).constData(), 0700); });

    // The reader reports back through a pipe: the outcome as a number, a newline, then the reason
    // in UTF-8. The same form is used whether or not a child is forked.
    int answer[2];
    QCOMPARE(::pipe(answer), 0);
    // Without administrator rights, child is set to 0 without forking. This process then runs the
    // reading branch itself and, since it does not exit, goes on to collect its own report.
    const pid_t child = administrator ? ::fork() : 0;
    QVERIFY(child >= 0);
    if (child == 0) {
        // Groups are dropped first and the group id set before the user id, because after setuid
        // the process can no longer change them. Exit code 3 makes the status check below fail.
        if (administrator &&
            (::setgroups(0, nullptr) != 0 || ::setgid(readerGroup) != 0 || ::setuid(reader) != 0))
            _exit(3);
        const fileaccess::ReadResult read = fileaccess::readWholeFile(path);
        const QByteArray report =
            QByteArray::number(int(read.outcome)) + '\n' + read.reason.toUtf8();
        [[maybe_unused]] const ssize_t n =
            ::write(answer[1], report.constData(), size_t(report.size()));
        // _exit ends the forked child without running destructors, so it does not remove the
        // temporary folder or undo the guards the parent still relies on.
        if (administrator)
            _exit(0);
    }
    ::close(answer[1]);
    // The write end is closed just above, so the loop ends at end of file once the report has been
    // written and the child, if any, has exited.
    QByteArray report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(answer[0], buffer, sizeof buffer)) > 0;)
        report.append(buffer, n);
    ::close(answer[0]);
    if (administrator) {
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QVERIFY2(WIFEXITED(status) && WEXITSTATUS(status) == 0, "could not become user 65534");
    }
    const qsizetype lineEnd = report.indexOf('\n');
    // The file exists, so the outcome must be Unreadable, not Missing.
    QCOMPARE(report.left(lineEnd).toInt(), int(fileaccess::ReadResult::Outcome::Unreadable));
    const QString reason = QString::fromUtf8(report.mid(lineEnd + 1));
    QVERIFY(!reason.isEmpty());
    // Only the POSIX implementation is held to the permission-denied wording.
    if (!qtFiles)
        QVERIFY2(reason.contains(QStringLiteral("没有权限")), qPrintable(reason));
}

void FileAccessTest::writeFile_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QByteArray>("oldContent");
    QTest::newRow("missing file is created") << false << QByteArray();
    QTest::newRow("longer file is replaced whole")
        << true << QByteArray("[s]\r\nk=old\r\n" + QByteArray("; padding\r\n").repeated(1000));
    QTest::newRow("empty file") << true << QByteArray();
}

void FileAccessTest::writeFile()
{
    QFETCH(bool, fileExists);
    QFETCH(QByteArray, oldContent);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    if (fileExists) {
        QVERIFY(putFile(path, oldContent));
        // Owner read and write plus group read are set so the check below can tell whether the
        // replacement kept them.
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    }

    QCOMPARE(fileaccess::readWholeFile(path).bytes, oldContent);
    const QByteArray content = "[s]\r\nk=new\r\n";
    // Each row must end with exactly the new bytes and an empty reason, whether the old file was
    // missing, empty or longer than the new one.
    const fileaccess::WriteResult written = fileaccess::replaceFile(path, content);
    QVERIFY2(written.written, qPrintable(written.reason));
    QVERIFY(written.reason.isEmpty());
    QCOMPARE(fileBytes(path), content);
    // Nothing of the new file is left beside it.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("配置.tvk")});
    // The replacement keeps the old file's permissions.
    if (fileExists) {
        // Only the read and write bits of owner, group and others are compared, so other
        // permission flags Qt reports do not affect the result.
        QCOMPARE(QFile::permissions(path) &
                     (QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup |
                      QFile::ReadOther | QFile::WriteOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    }
}

void FileAccessTest::permissionBitsAreRespected_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("notReason");
    // notReason names text that must not appear. A read-only file must not be described as mode
    // 000, and in the POSIX build a 000 file must not be called merely read-only.
    QTest::newRow("read-only") << 0444 << QStringLiteral("文件为只读") << QStringLiteral("000");
    QTest::newRow("owner may not write") << 0464 << QStringLiteral("文件为只读") << QString();
    QTest::newRow("no permission bits")
        << 0000
        << (qtFiles ? QStringLiteral("文件为只读")
                    : QStringLiteral("文件的权限为 000（不允许任何人读写）"))
        << (qtFiles ? QString() : QStringLiteral("只读"));
}

// A file whose owner may not write it stays as it is, even for an administrator, and the
// reason says which bits are off.
void FileAccessTest::permissionBitsAreRespected()
{
    QFETCH(int, mode);
    QFETCH(QString, reason);
    QFETCH(QString, notReason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("kept.tvkcf"));
    const QByteArray old = "[s]\r\nk=old\r\n";
    QVERIFY(putFile(path, old));
    // Turns an octal mode into Qt permission flags. Owner bits shift left by 6 (0700 becomes
    // 0x7000), group bits by 1 (070 becomes 0x70), and other bits stay. For example, 0464 gives
    // ReadOwner, ReadGroup, WriteGroup and ReadOther.
    QVERIFY(QFile::setPermissions(
        path, QFileDevice::Permissions(((mode & 0700) << 6) | ((mode & 070) << 1) | (mode & 07))));
    // The guard restores owner read and write so the folder can be cleaned up after a failed
    // check.
    const auto unlock =
        qScopeGuard([&] { QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner); });

    QString failure;
    QVERIFY(!replace(path, "[s]\r\nk=new\r\n", &failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    // The reason must also name the file, with native separators.
    QVERIFY2(failure.contains(QDir::toNativeSeparators(path)), qPrintable(failure));
    if (!notReason.isEmpty())
        QVERIFY2(!failure.contains(notReason), qPrintable(failure));
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(fileBytes(path), old);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
             QStringList{QStringLiteral("kept.tvkcf")});
}

void FileAccessTest::failedSaveStepKeepsOldFile_data()
{
    using fileaccess::FaultStep;
    // Columns: the save step at which injectSaveFault makes the save fail, the errno it reports,
    // the number of bytes written before a Write fault, whether an old file exists, and a part the
    // reason must contain.
    QTest::addColumn<FaultStep>("step");
    QTest::addColumn<int>("error");
    QTest::addColumn<qint64>("afterBytes");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<QString>("reason");

    QTest::newRow("disk full at the first byte")
        << FaultStep::Write << ENOSPC << qint64(0) << true << QStringLiteral("写入失败（磁盘已满");
    QTest::newRow("disk full after 4 KB") << FaultStep::Write << ENOSPC << qint64(4096) << true
                                          << QStringLiteral("写入失败（磁盘已满");
    QTest::newRow("disk full, no file yet")
        << FaultStep::Write << ENOSPC << qint64(100) << false << QStringLiteral("磁盘已满");
    QTest::newRow("quota exceeded")
        << FaultStep::Write << int(EDQUOT) << qint64(100) << true << QStringLiteral("超出磁盘配额");
    QTest::newRow("device fails when flushed to disk")
        << FaultStep::Sync << EIO << qint64(0) << true
        << QStringLiteral("写入磁盘失败（输入/输出错误");
    QTest::newRow("space runs out when flushed to disk")
        << FaultStep::Sync << ENOSPC << qint64(0) << true
        << QStringLiteral("写入磁盘失败（磁盘已满");
    QTest::newRow("write lost when closed") << FaultStep::Close << EIO << qint64(0) << true
                                            << QStringLiteral("写入失败（输入/输出错误");
    QTest::newRow("old file cannot be replaced") << FaultStep::Rename << EBUSY << qint64(0) << true
                                                 << QStringLiteral("无法替换原文件（文件正被占用");
}

// A save that did not write every byte and reach the disk leaves the old file whole, and
// nothing of the new one beside it.
void FileAccessTest::failedSaveStepKeepsOldFile()
{
    QFETCH(fileaccess::FaultStep, step);
    QFETCH(int, error);
    QFETCH(qint64, afterBytes);
    QFETCH(bool, fileExists);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    const QByteArray old = "[s]\r\nk=old\r\n";
    if (fileExists)
        QVERIFY(putFile(path, old));
    // 2000 copies of a 25-byte line make 50000 bytes, so a Write fault after 4096 bytes stops the
    // save part-way.
    const QByteArray content = QByteArray("[s]\r\nk=0102030405060708\r\n").repeated(2000);

    // The injected fault stays active until it is reset, so the guard clears it even if a check
    // returns early.
    fileaccess::injectSaveFault(step, error, afterBytes);
    const auto clearFault =
        qScopeGuard([] { fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0); });
    QString failure;
    QVERIFY(!replace(path, content, &failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    // The old file is said to be untouched only where there was one.
    QVERIFY2(failure.endsWith((fileExists ? QStringLiteral("配置未保存，原文件未改动：")
                                          : QStringLiteral("），配置未保存：")) +
                              QDir::toNativeSeparators(path)),
             qPrintable(failure));
    const QStringList left =
        QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    if (fileExists) {
        QCOMPARE(fileBytes(path), old);
        QCOMPARE(left, QStringList{QStringLiteral("配置.tvk")});
    } else {
        QCOMPARE(left, QStringList());
    }

    // With the fault cleared, the same save must succeed, so the failed attempt left nothing in
    // the way.
    fileaccess::injectSaveFault(fileaccess::FaultStep::None, 0);
    QVERIFY2(replace(path, content, &failure), qPrintable(failure));
    QCOMPARE(fileBytes(path), content);
}

void FileAccessTest::specialFilesAreNotReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");
    // Each row makes the target a FIFO or a link to /dev/null. Saving must fail, and the reason
    // must say what the path is.
    QTest::newRow("FIFO") << QStringLiteral("fifo")
                          << (qtFiles ? QStringLiteral("该路径不是普通文件")
                                      : QStringLiteral("该路径不是普通文件（是一个管道（FIFO））"));
    QTest::newRow("link to /dev/null")
        << QStringLiteral("null")
        << (qtFiles ? QStringLiteral("该路径不是普通文件")
                    : QStringLiteral("是一个字符设备（经由指向 /dev/null 的链接）"));
}

void FileAccessTest::specialFilesAreNotReplaced()
{
    QFETCH(QString, kind);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    const QByteArray name = QFile::encodeName(path);
    if (kind == QStringLiteral("fifo"))
        QCOMPARE(::mkfifo(name.constData(), 0644), 0);
    else
        QCOMPARE(::symlink("/dev/null", name.constData()), 0);
    QString failure;
    QVERIFY(!replace(path, "[s]\r\nk=1\r\n", &failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    // lstat, not stat, shows whether the path itself is still the FIFO or link rather than a
    // regular file put in its place.
    struct stat after;
    QCOMPARE(::lstat(name.constData(), &after), 0);
    QVERIFY(kind == QStringLiteral("fifo") ? S_ISFIFO(after.st_mode) : S_ISLNK(after.st_mode));
}

void FileAccessTest::savingThroughALinkReplacesItsFile()
{
    QTemporaryDir folder;
    const QString target = folder.filePath(QStringLiteral("real.tvkcf"));
    const QString link = folder.filePath(QStringLiteral("配置.tvk"));
    QVERIFY(putFile(target, "[s]\r\nk=old\r\n"));
    QVERIFY(QFile::link(target, link));
    QString failure;
    // A save through a symlink writes the file it points to and leaves the link itself in place.
    QVERIFY2(replace(link, "[s]\r\nk=new\r\n", &failure), qPrintable(failure));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileBytes(target), QByteArray("[s]\r\nk=new\r\n"));
}

void FileAccessTest::unusableFolderIsReported()
{
    QTemporaryDir folder;
    const QString notAFolder = folder.filePath(QStringLiteral("plain-file"));
    QVERIFY(putFile(notAFolder, "x"));

    QString reason;
    // The target lies below a regular file. The reason must name that file, and its content must
    // stay unchanged.
    QVERIFY(!replace(notAFolder + QStringLiteral("/config.tvk"), "[s]\r\n", &reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(notAFolder)), qPrintable(reason));
    QCOMPARE(fileBytes(notAFolder), QByteArray("x"));

    reason.clear();
    // The folder itself as the save target must fail with some reason.
    QVERIFY(!replace(folder.path(), "[s]\r\n", &reason));
    QVERIFY(!reason.isEmpty());
}

void FileAccessTest::folderWithoutWritePermission()
{
    QTemporaryDir parent;
    const QString folder = parent.filePath(QStringLiteral("locked"));
    QVERIFY(QDir(parent.path()).mkdir(QStringLiteral("locked")));
    const QString path = folder + QStringLiteral("/config.tvk");
    QVERIFY(putFile(path, "old"));
    // With only read and search permission on the folder, no new file can be created beside the
    // old one.
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    });

    // If the probe file can still be created, permission bits do not bind this user, so the case
    // cannot be tested.
    QFile probe(folder + QStringLiteral("/probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("This user may write into folders without write permission (administrator)");
    }

    QString reason;
    QVERIFY(!replace(path, "[s]\r\nk=new\r\n", &reason));
    QVERIFY2(reason.contains(QDir::toNativeSeparators(folder)), qPrintable(reason));
    QCOMPARE(fileBytes(path), QByteArray("old"));
}

void FileAccessTest::interruptedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("killed");
    QTest::addColumn<int>("documentSize");
    QTest::newRow("disk full while writing") << false << (1 << 20);
    // Small enough to be held in a write buffer until the end, where a failure is easy to miss.
    QTest::newRow("disk full while writing a small file") << false << 6000;
    QTest::newRow("program killed while writing") << true << (1 << 20);
}

namespace {
// SIGXFSZ handler that turns going past the file size limit into SIGKILL. SIGKILL cannot be
// caught, so the save stops right there with no cleanup.
void killSelf(int)
{
    raise(SIGKILL);
}
} // namespace

// A child process saves a document with a file size limit below its size: the write stops
// part-way, like a full disk, or the child is killed right there.
void FileAccessTest::interruptedWriteKeepsOldFile()
{
    QFETCH(bool, killed);
    QFETCH(int, documentSize);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("配置.tvk"));
    const QByteArray old = "[s]\r\nk=old\r\n";
    QVERIFY(putFile(path, old));
    const QByteArray content =
        QByteArray("[s]\r\nk=0102030405060708090A0B0C\r\n").repeated(1 << 15).left(documentSize);
    // The limit is one sixteenth of the document: 65536 bytes for 1 MiB and 375 bytes for 6000
    // bytes.
    const rlim_t sizeLimit = rlim_t(documentSize / 16);

    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of ending the
        // process, which is how the full-disk rows are simulated.
        signal(SIGXFSZ, killed ? killSelf : SIG_IGN);
        const rlimit limit{sizeLimit, sizeLimit};
        setrlimit(RLIMIT_FSIZE, &limit);
        QString reason;
        const bool written = replace(path, content, &reason);
        // Exit code 0 means the save failed with a reason, 1 means it succeeded, and 2 means it
        // failed without a reason; only 0 passes.
        _exit(written ? 1 : reason.isEmpty() ? 2 : 0);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // Only a child that returned from the save could remove its partial new file, so the folder
    // listing is checked in that case alone. The old file must be whole in both cases.
    if (killed) {
        QVERIFY(WIFSIGNALED(status));
        QCOMPARE(WTERMSIG(status), SIGKILL);
    } else {
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0); // failed, with a reason
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("配置.tvk")});
    }
    QCOMPARE(fileBytes(path), old);

    // The same save without the limit goes through.
    QString reason;
    // The parent process has no size limit, so this save must go through.
    QVERIFY2(replace(path, content, &reason), qPrintable(reason));
    QCOMPARE(fileBytes(path), content);
}

void FileAccessTest::folderThatTakesAFile_data()
{
    // The "/proc/relaytool" row expects failure because the folder cannot be made on a read-only
    // file system.
    QTest::addColumn<QString>("folder"); // in a fresh folder, where "plain" is a file
    QTest::addColumn<bool>("takes");
    QTest::newRow("there") << QStringLiteral(".") << true;
    QTest::newRow("missing: made") << QStringLiteral("user/relaytool") << true;
    QTest::newRow("a file where the folder should be") << QStringLiteral("plain") << false;
    QTest::newRow("below a file") << QStringLiteral("plain/relaytool") << false;
    QTest::newRow("a read-only file system") << QStringLiteral("/proc/relaytool") << false;
}

// Whether a folder can take the table is tried with a file, which is not left behind.
void FileAccessTest::folderThatTakesAFile()
{
    QFETCH(QString, folder);
    QFETCH(bool, takes);
    QTemporaryDir parent;
    QVERIFY(putFile(parent.filePath(QStringLiteral("plain")), "x"));
    const QString path = QDir(parent.path()).filePath(folder);
    // An empty answer means the folder, made if missing, can take a file. The trial file must not
    // remain afterwards, and "plain" must keep its content in every row.
    const QString why = fileaccess::whyFolderTakesNoFile(path);
    QCOMPARE(why.isEmpty(), takes);
    if (takes) {
        QVERIFY(QFileInfo(path).isDir());
        // For "." the folder is the parent itself, which should hold only "plain".
        QCOMPARE(QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 folder == QStringLiteral(".") ? QStringList{QStringLiteral("plain")}
                                               : QStringList());
    }
    QCOMPARE(fileBytes(parent.filePath(QStringLiteral("plain"))), QByteArray("x"));
}

QTEST_GUILESS_MAIN(FileAccessTest)
#include "tst_fileaccess.moc"
