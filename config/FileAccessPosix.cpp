#include "config/FileAccessDetail.h"

#include "common/FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fileaccess {

using namespace detail;

namespace {

// "一个字符设备（经由指向 /dev/zero 的链接）": the link is named, as the technician sees only
// the configuration file's name.
QString kindWithLink(const QByteArray& name, mode_t mode)
{
    QString kind = filekind::ofMode(mode);
    struct stat link;
    if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        kind += QStringLiteral("（经由指向 %1 的链接）")
                    .arg(QFileInfo(QFile::decodeName(name)).symLinkTarget());
    }
    return kind;
}

ReadResult refused(ReadResult::Outcome outcome, const QString& reason)
{
    ReadResult result;
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

ReadResult checkedKind(const QByteArray& name, const struct stat& info, qint64 limit)
{
    if (!S_ISREG(info.st_mode))
        return refused(ReadResult::Outcome::NotAFile,
                       notRegularReason(kindWithLink(name, info.st_mode)));
    if (info.st_size > limit)
        return refused(ReadResult::Outcome::TooLarge, tooLargeReason(info.st_size, limit));
    return {};
}

// write() with the test seam in front of it: the injected error stands for a full disk after
// the allowed bytes.
ssize_t writeSome(int fd, const char* data, size_t size, qint64 writtenSoFar)
{
    qint64 allowed = 0;
    if (const int error = injectedError(FaultStep::Write, &allowed)) {
        if (writtenSoFar >= allowed) {
            errno = error;
            return -1;
        }
        size = size_t(qMin<qint64>(qint64(size), allowed - writtenSoFar));
    }
    return ::write(fd, data, size);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n =
            writeSome(fd, bytes.constData() + written, size_t(bytes.size() - written), written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

// The call, unless a test injected an error for its step.
template <typename Call> int unlessInjected(FaultStep step, Call call)
{
    if (const int error = injectedError(step)) {
        errno = error;
        return -1;
    }
    return call();
}

mode_t currentUmask()
{
    // The only way to read it is to set it; nothing else in the program creates files
    // meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

ReadResult readWholeFile(const QString& path, qint64 limit)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {}; // missing, or a link to nothing
        return refused(ReadResult::Outcome::Unreadable, systemErrorText(errno));
    }
    if (ReadResult kind = checkedKind(name, info, limit); !kind.reason.isEmpty())
        return kind;

    // Non-blocking, so that a FIFO put there since the look above cannot hold the open.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return {};
        return refused(ReadResult::Outcome::Unreadable, systemErrorText(errno));
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    if (::fstat(fd, &info) != 0)
        return refused(ReadResult::Outcome::Unreadable, systemErrorText(errno));
    if (ReadResult kind = checkedKind(name, info, limit); !kind.reason.isEmpty())
        return kind;

    ReadResult result;
    QByteArray bytes;
    // One byte more than the file holds shows the end at once; a file that grows meanwhile is
    // read on, up to the limit.
    qint64 capacity = qMin<qint64>(qint64(info.st_size) + 1, limit + 1);
    bytes.resize(capacity);
    qint64 size = 0;
    for (;;) {
        if (size == capacity) {
            if (capacity > limit)
                return refused(ReadResult::Outcome::TooLarge, tooLargeReason(size, limit));
            capacity = qMin<qint64>(capacity + (1 << 16), limit + 1);
            bytes.resize(capacity);
        }
        const ssize_t n = ::read(fd, bytes.data() + size, size_t(capacity - size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return refused(ReadResult::Outcome::Unreadable, systemErrorText(errno));
        }
        if (n == 0)
            break;
        size += n;
    }
    bytes.truncate(size);
    result.outcome = ReadResult::Outcome::Read;
    result.bytes = std::move(bytes);
    return result;
}

QString whyFolderTakesNoFile(const QString& folder)
{
    // Made a level at a time, so that the level that cannot be made is the one named.
    const QString absolute = QDir(folder).absolutePath();
    const QStringList levels = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString made;
    for (const QString& level : levels) {
        made += QLatin1Char('/') + level;
        const QByteArray name = QFile::encodeName(made);
        if (::mkdir(name.constData(), 0777) != 0 && errno != EEXIST)
            return QStringLiteral("无法创建文件夹 %1（%2）").arg(made, systemErrorText(errno));
    }
    const QByteArray folderName = QFile::encodeName(absolute);
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folderName.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return systemErrorText(errno);
#endif
    if (fd < 0) {
        QByteArray pattern = folderName + "/.probe.XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return systemErrorText(errno);
        ::unlink(pattern.constData());
    }
    ::close(fd);
    return {};
}

WriteResult replaceFile(const QString& path, const QByteArray& bytes)
{
    WriteResult result;
    const QString shownPath = QDir::toNativeSeparators(path);
    const auto fail = [&](const QString& reason) {
        result.reason = reason;
        return result;
    };

    // The file a link leads to is replaced, not the link.
    QString target = path;
    if (const QFileInfo given(path); given.isSymLink()) {
        target = given.canonicalFilePath();
        if (target.isEmpty())
            target = given.symLinkTarget();
    }
    const QByteArray targetName = QFile::encodeName(target);

    struct stat old;
    const bool exists = ::stat(targetName.constData(), &old) == 0;
    if (!exists && errno != ENOENT) {
        return fail(QStringLiteral("无法访问该文件（%1），配置未保存：%2")
                        .arg(systemErrorText(errno), shownPath));
    }
    if (exists) {
        if (S_ISDIR(old.st_mode))
            return fail(savedOverFolderReason(shownPath));
        if (!S_ISREG(old.st_mode)) {
            return fail(QStringLiteral("该路径不是普通文件（是%1），配置未保存：%2")
                            .arg(kindWithLink(QFile::encodeName(path), old.st_mode), shownPath));
        }
        // Renaming over the file would succeed even when it is read-only, so look first; the
        // permission bits count even for an administrator.
        if (!(old.st_mode & S_IWUSR)) {
            if (!(old.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)))
                return fail(QStringLiteral("文件的权限为 000（不允许任何人读写），配置未保存：%1")
                                .arg(shownPath));
            return fail(readOnlyReason(shownPath));
        }
        if (::faccessat(AT_FDCWD, targetName.constData(), W_OK, AT_EACCESS) != 0) {
            if (errno == EROFS)
                return fail(
                    QStringLiteral("%1，配置未保存：%2").arg(systemErrorText(errno), shownPath));
            return fail(noWritePermissionReason(shownPath));
        }
    }

    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    const QByteArray folderName = QFile::encodeName(folder);
    const auto folderFailure = [&](int error) {
        return noNewFileReason(folder, systemErrorText(error), shownPath);
    };

    // The new file has no name until it is complete, so that nothing is left behind when the
    // process ends meanwhile; where the file system cannot do that it gets a hidden one.
    int fd = -1;
    bool unnamed = false;
#ifdef O_TMPFILE
    // It is given its name through /proc once complete.
    if (::access("/proc/self/fd", X_OK) == 0) {
        fd = ::open(folderName.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        unnamed = fd >= 0;
    }
#endif
    QByteArray tempName;
    const auto newName = [&] {
        return QFile::encodeName(
            QStringLiteral("%1/.%2.%3")
                .arg(folder, targetInfo.fileName())
                .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0')));
    };
    if (!unnamed) {
        QByteArray pattern = QFile::encodeName(folder + QStringLiteral("/.") +
                                               targetInfo.fileName() + QStringLiteral(".XXXXXX"));
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return fail(folderFailure(errno));
        tempName = pattern;
    }
    bool named = !tempName.isEmpty();
    auto cleanUp = qScopeGuard([&] {
        if (fd >= 0)
            ::close(fd);
        if (named)
            ::unlink(tempName.constData());
    });
    const auto writeFailure = [&](FaultStep step, int error) {
        return stepFailedReason(step, systemErrorText(error), shownPath, exists);
    };

    if (!writeAll(fd, bytes))
        return fail(writeFailure(FaultStep::Write, errno));
    if (exists) {
        ::fchmod(fd, old.st_mode & 07777);
        // An administrator saving someone's file leaves it theirs.
        if (::geteuid() == 0 && (old.st_uid != 0 || old.st_gid != 0) &&
            ::fchown(fd, old.st_uid, old.st_gid) != 0) {
            // Then it stays the administrator's; the content is what matters.
        }
    } else {
        ::fchmod(fd, 0666 & ~currentUmask());
    }
    if (unlessInjected(FaultStep::Sync, [fd] { return ::fsync(fd); }) != 0)
        return fail(writeFailure(FaultStep::Sync, errno));

    if (unnamed) {
        const QByteArray handle = "/proc/self/fd/" + QByteArray::number(fd);
        for (int attempt = 0; !named && attempt < 16; ++attempt) {
            tempName = newName();
            if (::linkat(AT_FDCWD, handle.constData(), AT_FDCWD, tempName.constData(),
                         AT_SYMLINK_FOLLOW) == 0)
                named = true;
            else if (errno != EEXIST)
                break;
        }
        if (!named)
            return fail(folderFailure(errno));
    }
    // A file system may report a lost write only when the file is closed.
    const int closeFault = injectedError(FaultStep::Close);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0 || closeFault)
        return fail(writeFailure(FaultStep::Close, closeFault ? closeFault : errno));
    if (unlessInjected(FaultStep::Rename,
                       [&] { return ::rename(tempName.constData(), targetName.constData()); }) != 0)
        return fail(writeFailure(FaultStep::Rename, errno));
    named = false;

    // The rename itself reaches the disk with the folder. The new file is in place by now,
    // so a folder that cannot be synced changes nothing for the technician.
    const int folderFd = ::open(folderName.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    result.written = true;
    return result;
}

} // namespace fileaccess
