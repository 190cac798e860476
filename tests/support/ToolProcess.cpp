/*
 * Runs a copy of the built tool as a child process in its own folder, with Qt offscreen and its
 * config and temporary folders pointed at private places. When the tests run as root, the tool can
 * be started as user and group 65534 through setpriv, after its folder has been handed to that
 * user. Readiness is measured by polling /proc until the process catches a given signal; endWith
 * sends a signal and times the exit. Standard error is gathered into m_error along the way.
 */
#include "support/ToolProcess.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>
#include <unistd.h>

namespace {

// The same id that asOrdinaryUser passes to setpriv.
constexpr uid_t ordinaryUser = 65534;

qint64 now()
{
    // Made once, on the first call; only differences between its readings are used.
    static QElapsedTimer clock = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return clock.elapsed();
}

bool administrator()
{
    return ::geteuid() == 0;
}

QStringList asOrdinaryUser()
{
    return {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
            QStringLiteral("--clear-groups")};
}

} // namespace

ToolProcess::ToolProcess(const QString& builtProgram, const QString& folder)
    : m_program(QDir(folder).filePath(QStringLiteral("relaytool")))
{
    // The copy lives in the folder so that handing the folder over also hands over the program.
    QFile::copy(builtProgram, m_program);
    setOtherFolders(m_otherFolders.filePath(QStringLiteral("config")),
                    m_otherFolders.filePath(QStringLiteral("tmp")));
}

void ToolProcess::setOtherFolders(const QString& configHome, const QString& temporary)
{
    m_configHome = configHome;
    QDir().mkpath(temporary);
    // Starts from the test's own environment so that PATH and the rest carry over; it takes effect
    // only for a start() made afterwards.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    environment.insert(QStringLiteral("TMPDIR"), temporary);
    m_process.setProcessEnvironment(environment);
}

QString ToolProcess::perUserFolder() const
{
    return m_configHome + QStringLiteral("/relaytool/relaytool");
}

ToolProcess::~ToolProcess()
{
    // A running child is killed and reaped, so it does not outlive the test.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString ToolProcess::whyNotAsOrdinaryUser()
{
    // An empty answer means it can; a non-root test runs as itself and needs no switch.
    if (!administrator())
        return {};
    QProcess probe;
    // The probe runs "true" under the same setpriv options the tool would get.
    probe.start(QStringLiteral("setpriv"), asOrdinaryUser() << QStringLiteral("true"));
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 0)
        return QStringLiteral("setpriv cannot run a program as user 65534: ") +
               QString::fromLocal8Bit(probe.readAllStandardError()) + probe.errorString();
    return {};
}

bool ToolProcess::handFolderToOrdinaryUser() const
{
    if (!administrator())
        return true;
    const QString folder = QFileInfo(m_program).absolutePath();
    // lchown changes a symbolic link itself, not its target; putting "&& all" last makes every
    // entry get its lchown even after one fails.
    bool all = ::chown(QFile::encodeName(folder).constData(), ordinaryUser, ordinaryUser) == 0;
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QByteArray name = QFile::encodeName(entries.next());
        all = ::lchown(name.constData(), ordinaryUser, ordinaryUser) == 0 && all;
    }
    return all;
}

bool ToolProcess::start(bool asOrdinaryUserToo)
{
    m_startedAt = now();
    // Without root the flag is ignored and the program runs directly.
    if (asOrdinaryUserToo && administrator())
        m_process.start(QStringLiteral("setpriv"), asOrdinaryUser() << m_program);
    else
        m_process.start(m_program, {});
    return m_process.waitForStarted(20000);
}

bool ToolProcess::waitUntilCatching(int signal, int timeoutMs)
{
    // Bit (signal - 1) of the caught-signals mask in /proc/<pid>/status.
    const QString status = QStringLiteral("/proc/%1/status").arg(m_process.processId());
    QDeadlineTimer deadline(timeoutMs);
    // The loop also stops once the process exits, then answers false.
    while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
        QFile file(status);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            const qsizetype at = text.indexOf("SigCgt:");
            if (at >= 0 &&
                (text.mid(at + 7, 17).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1) {
                // Counted from the start() call to the poll that saw the handler, so it is as fine
                // as the polling.
                m_msToReady = now() - m_startedAt;
                return true;
            }
        }
        m_process.waitForReadyRead(5); // stderr is kept while waiting
        m_error += m_process.readAllStandardError();
    }
    return false;
}

bool ToolProcess::endWith(int signal, int timeoutMs)
{
    const qint64 sentAt = now();
    ::kill(pid_t(m_process.processId()), signal);
    const bool ended = m_process.waitForFinished(timeoutMs);
    // The time is recorded even when the wait timed out.
    m_msToEnd = now() - sentAt;
    return ended;
}

QString ToolProcess::standardError()
{
    // m_error keeps growing, so each call returns all standard error read so far.
    m_error += m_process.readAllStandardError();
    return QString::fromUtf8(m_error);
}
