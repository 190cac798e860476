/*
 * Decides, before a port is opened, what stands behind its path and whether the tool may use it.
 * On POSIX, examine follows a link, stats the target, and then runs its checks in a fixed order:
 * missing path, not a character device, abandoned simulator link, session terminal, lock file,
 * open descriptors, permission. The first check that fails gives the finding. The lock checks read
 * the serial layer's LCK files through QLockFile, and the process checks read /proc. On other
 * systems every path is reported usable.
 */
#include "link/PortCheck.h"

#include "common/FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace portcheck {

QString Process::described() const
{
    // Falls back to the bare pid when the process name could not be read, for example when /proc
    // gave nothing.
    return name.isEmpty() ? QStringLiteral("进程 %1").arg(pid)
                          : QStringLiteral("%1（进程 %2）").arg(name).arg(pid);
}

namespace {

const QString processFolder = QStringLiteral("/proc");

// The folders the serial layer looks in for lock files, in its order.
QStringList lockFolders()
{
    // The first folder that qualifies in lockFileFor wins, so this order decides where a lock is
    // looked for. The last entry is the user's own temporary folder.
    return {QStringLiteral("/var/lock"),
            QStringLiteral("/etc/locks"),
            QStringLiteral("/var/spool/locks"),
            QStringLiteral("/var/spool/uucp"),
            QStringLiteral("/tmp"),
            QStringLiteral("/var/tmp"),
            QStringLiteral("/var/lock/lockdev"),
            QStringLiteral("/run/lock"),
            QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
}

} // namespace

QString heldByReason(const Process& holder)
{
    return QStringLiteral("设备正被其他程序占用：%1").arg(holder.described());
}

QString noPermissionReason()
{
    return QStringLiteral("没有读写该设备的权限：请把当前用户加入 dialout 组"
                          "（sudo usermod -aG dialout $USER），然后重新登录");
}

QString lockFileFor(const QString& path)
{
    // For example, "/dev/ttyUSB0" becomes "/LCK..ttyUSB0", and "/dev/serial/by-id/x" becomes
    // "/LCK..serial_by-id_x", so nested names stay one file name.
    QString name = path.startsWith(QLatin1String("/dev/")) ? path.mid(5) : path;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString& folder : lockFolders()) {
        const QFileInfo info(folder);
        // A folder qualifies if it is readable and either already holds this lock or could have
        // one written to it.
        if (info.isReadable() && (QFile::exists(folder + name) || info.isWritable()))
            return folder + name;
    }
    // Empty when no folder qualifies; lockHolder then reports no holder.
    return {};
}

bool isPseudoTerminal(const QString& device)
{
    // Linux and the BSDs name them /dev/pts/<n>; macOS /dev/ttys<nnn>.
    return device.startsWith(QLatin1String("/dev/pts/")) ||
           device.startsWith(QLatin1String("/dev/ttys"));
}

QString moduleMarkFor(const QString& linkPath)
{
    const QFileInfo link(linkPath);
    // Only the folder is made canonical, so the link itself is never followed. If the folder does
    // not exist, the canonical path is empty and the absolute path is used. From /home/x,
    // "sim/relay" gives "/home/x/sim/relay".
    const QString folder = QFileInfo(link.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? link.absolutePath() : folder) + QLatin1Char('/') + link.fileName();
}

#ifdef Q_OS_UNIX

namespace {

bool processRuns(qint64 pid)
{
    // Signal 0 only tests for the process. EPERM means it exists but belongs to another user. A
    // pid of 0 or below is refused, since kill would then address process groups.
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

QString processName(qint64 pid)
{
    QFile comm(QStringLiteral("%1/%2/comm").arg(processFolder).arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

QList<qint64> processes()
{
    QList<qint64> pids;
    const qint64 own = ::getpid();
    for (const QString& entry : QDir(processFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        // The tool's own process is left out, so its own open descriptors and terminal never count
        // against it.
        if (number && pid != own)
            pids.append(pid);
    }
    return pids;
}

// The process whose controlling terminal is the device, if any: field 7 of its stat line.
std::optional<Process> sessionHolding(const QList<qint64>& pids, dev_t device)
{
    for (const qint64 pid : pids) {
        QFile stat(QStringLiteral("%1/%2/stat").arg(processFolder).arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The program's name stands in parentheses and may hold blanks.
        const qsizetype close = line.lastIndexOf(')');
        if (close < 0)
            continue;
        // Skipping ") " leaves the state as field 0, so field 4 is the controlling terminal. A
        // device number of 0 is not matched, since 0 there means the process has no terminal.
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        // After the name: state, parent, group, session, terminal.
        if (fields.size() > 4 && fields[4].toLongLong() == qint64(device) && device != 0)
            return Process{pid, processName(pid)};
    }
    return std::nullopt;
}

// The index of the pseudo-terminal whose far end (master) the open file is, or -1.
int masterIndex(const QString& fdinfo)
{
    QFile info(fdinfo);
    if (!info.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : info.readAll().split('\n')) {
        if (line.startsWith("tty-index:"))
            return line.mid(10).trimmed().toInt();
    }
    return -1;
}

// Another process that has the device open. Whoever holds a pseudo-terminal's far end (the
// simulated module, or the test's bus) keeps its near end open as well; that is not a use.
std::optional<Process> processWithOpen(const QList<qint64>& pids, dev_t device,
                                       int pseudoTerminalIndex)
{
    for (const qint64 pid : pids) {
        const QString base = QStringLiteral("%1/%2/").arg(processFolder).arg(pid);
        bool opened = false;
        // Other character devices are gathered only for a pseudo-terminal. With an index of -1 the
        // list stays empty and any process with the device open is reported.
        QStringList otherDevices; // looked into only where the device is open
        for (const QString& fd : QDir(base + QStringLiteral("fd"))
                                     .entryList(QDir::Files | QDir::System)) {
            struct stat info;
            const QByteArray name = QFile::encodeName(base + QStringLiteral("fd/") + fd);
            if (::stat(name.constData(), &info) != 0 || !S_ISCHR(info.st_mode))
                continue;
            if (info.st_rdev == device)
                opened = true;
            else if (pseudoTerminalIndex >= 0)
                otherDevices.append(fd);
        }
        if (!opened)
            continue;
        const auto isFarEnd = [&](const QString& fd) {
            return masterIndex(base + QStringLiteral("fdinfo/") + fd) == pseudoTerminalIndex;
        };
        // A process that also holds a master with the same index is the line's far end and is
        // passed over.
        if (std::none_of(otherDevices.cbegin(), otherDevices.cend(), isFarEnd))
            return Process{pid, processName(pid)};
    }
    return std::nullopt;
}

Finding found(Verdict verdict, const QString& device, const QString& reason,
              const QString& systemWords = {})
{
    return {verdict, device, reason, systemWords};
}

} // namespace

std::optional<Process> lockHolder(const QString& path)
{
    const QString lockFile = lockFileFor(path);
    if (lockFile.isEmpty() || !QFileInfo::exists(lockFile))
        return std::nullopt;
    QLockFile lock(lockFile);
    qint64 pid = 0;
    QString host;
    QString application;
    // A lock whose process has ended, or one that cannot be read, counts as unheld.
    if (!lock.getLockInfo(&pid, &host, &application) || !processRuns(pid))
        return std::nullopt;
    const QString name = processName(pid);
    // Uses the application name recorded in the lock when /proc gives no name.
    return Process{pid, name.isEmpty() ? application : name};
}

Finding examine(const QString& path)
{
    const QFileInfo given(path);
    const QString shown = QDir::toNativeSeparators(path);
    QString device = path;
    if (given.isSymLink()) {
        const QString target = given.symLinkTarget();
        // exists follows the link, so a dangling link is caught here, before the stat below.
        if (!QFileInfo::exists(path)) {
            return found(Verdict::Missing, target,
                         QStringLiteral("链接 %1 指向的 %2 不存在").arg(shown, target),
                         QString::fromLocal8Bit(std::strerror(ENOENT)));
        }
        // From here on, device names the link's resolved target rather than the link.
        device = given.canonicalFilePath();
    }
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return found(Verdict::Missing, device, QStringLiteral("设备不存在"),
                         QString::fromLocal8Bit(std::strerror(error)));
        if (error == EACCES)
            return found(Verdict::NoPermission, device,
                         QStringLiteral("没有权限访问该路径"),
                         QString::fromLocal8Bit(std::strerror(error)));
        return found(Verdict::Missing, device, QStringLiteral("无法访问该设备"),
                     QString::fromLocal8Bit(std::strerror(error)));
    }
    if (!S_ISCHR(info.st_mode))
        return found(Verdict::NotSerial, device,
                     QStringLiteral("不是串口设备，而是%1").arg(filekind::ofMode(info.st_mode)));

    // A link into the pseudo-terminals is a simulated module's line only while the module runs
    // and marks it as its own; once it has ended, the number may belong to someone's terminal.
    const bool moduleLink = given.isSymLink() && isPseudoTerminal(device);
    // A module link with no live holder of the module's mark means the simulator has ended.
    if (moduleLink && !lockHolder(moduleMarkFor(path)))
        return found(Verdict::SimulatorGone, device,
                     QStringLiteral("模拟继电器模块已不在运行（链接 %1 是它留下的，指向 %2）")
                         .arg(shown, device));
    const QList<qint64> pids = processes();
    if (const std::optional<Process> session = sessionHolding(pids, info.st_rdev))
        return found(Verdict::SessionTerminal, device,
                     QStringLiteral("这是%1的控制终端（一个会话的终端），不是串口设备")
                         .arg(session->described()));
    // The serial layer's lock, under the device's name and, for a link of the technician's,
    // under the link's name; a module's link carries the module's own mark instead.
    QStringList lockNames{device};
    if (given.isSymLink() && !moduleLink)
        lockNames.append(path);
    for (const QString& name : lockNames) {
        // The tool's own pid is skipped, so a lock that this process already holds does not block
        // it.
        if (const std::optional<Process> holder = lockHolder(name); holder && holder->pid != ::getpid())
            return found(Verdict::HeldByAnother, device, heldByReason(*holder));
    }
    // Skips the nine characters of "/dev/pts/" or "/dev/ttys", so "/dev/pts/3" gives 3 and
    // "/dev/ttys003" gives 3.
    const int ptyIndex = isPseudoTerminal(device) ? device.mid(9).toInt() : -1;
    if (const std::optional<Process> holder = processWithOpen(pids, info.st_rdev, ptyIndex))
        return found(Verdict::HeldByAnother, device, heldByReason(*holder));
    // Only EACCES refuses the port. Any other failure of access falls through to Usable, and the
    // serial layer's own open will answer.
    if (::access(QFile::encodeName(path).constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return found(Verdict::NoPermission, device, noPermissionReason(),
                     QString::fromLocal8Bit(std::strerror(EACCES)));
    return found(Verdict::Usable, device, {});
}

#else

std::optional<Process> lockHolder(const QString&)
{
    return std::nullopt;
}

// Without POSIX devices, the path is reported as its own device with no reason.
Finding examine(const QString& path)
{
    return {Verdict::Usable, path, {}, {}};
}

#endif

} // namespace portcheck
