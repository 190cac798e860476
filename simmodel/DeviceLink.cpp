/*
 * Makes and removes the symbolic link that puts the module's pseudo-terminal where the tool looks
 * for a port. make first takes a lock-file mark for the path, then checks what already sits there,
 * then creates the link: directly when the path is free, or through linkInPlace when an old link
 * is replaced. The mark and any replaced target are kept in members until remove, which undoes the
 * link only if it still leads to this module's device, and restores a replaced dangling link.
 */
#include "simmodel/DeviceLink.h"

#include "link/PortCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& text)
{
    return fs::path(text.toStdU16String());
}

QString toText(const fs::path& path)
{
    return QString::fromStdU16String(path.u16string());
}

// Replaces whatever link is at `path` in one step, so the tool never finds the port missing.
// The new link is made under a name nobody uses; whatever already has a name stays untouched.
bool linkInPlace(const fs::path& path, const fs::path& target, std::error_code& error)
{
    fs::path temporary;
    // The temporary name carries the process id and the attempt number, for example
    // COM1.relaysim-4242-0. A name that already exists moves on to the next attempt; any other
    // error, or attempt 100, ends the loop with false.
    for (int attempt = 0;; ++attempt) {
        temporary = path;
        temporary += QStringLiteral(".relaysim-%1-%2")
                         .arg(QCoreApplication::applicationPid())
                         .arg(attempt)
                         .toStdU16String();
        error.clear();
        fs::create_symlink(target, temporary, error);
        if (!error)
            break;
        if (error != std::errc::file_exists || attempt >= 100)
            return false;
    }
    // Renaming onto an existing link replaces it in one step, so the path always has a link.
    fs::rename(temporary, path, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored); // the link made just above
    }
    return !error;
}


} // namespace

bool DeviceLink::make(const QString& pathText, const QString& targetText, QString* reason)
{
    const QString shown = QDir::toNativeSeparators(pathText);
    const fs::path path = toPath(pathText);
    m_refusedForRunningModule = false;
    std::error_code error;
    if (path.has_parent_path())
        fs::create_directories(path.parent_path(), error);
    if (error) {
        *reason = QStringLiteral("cannot make the folder of %1: %2")
                      .arg(shown, QString::fromLocal8Bit(error.message()));
        return false;
    }
    // The mark first: of two modules started on one link, only one gets it.
    const QString markedPath = portcheck::moduleMarkFor(pathText);
    auto mark = std::make_unique<QLockFile>(portcheck::lockFileFor(markedPath));
    // tryLock(0) does not wait. If make fails after this point, the unique_ptr releases the mark
    // when it goes out of scope; only success keeps it in m_mark.
    if (!mark->tryLock(0)) {
        const std::optional<portcheck::Process> module = portcheck::lockHolder(markedPath);
        m_refusedForRunningModule = true;
        *reason = QStringLiteral("%1 is the link of a simulated module that is running (%2); "
                                 "not replacing it")
                      .arg(shown, module ? QStringLiteral("process %1, %2")
                                               .arg(module->pid)
                                               .arg(module->name)
                                         : QStringLiteral("its mark cannot be taken"));
        return false;
    }
    const fs::file_status status = fs::symlink_status(path, error);
    QString replaced;
    if (fs::is_symlink(status)) {
        const fs::path old = fs::read_symlink(path, error);
        // Only a link whose target exists and is not a pseudo-terminal stops here; a dangling
        // link, or one into the pseudo-terminals, goes on to be replaced.
        if (fs::exists(path, error) && !portcheck::isPseudoTerminal(toText(old))) {
            *reason = QStringLiteral("%1 is a link to %2, which exists; not replacing it "
                                     "(remove the link if it is left over)")
                          .arg(shown, QDir::toNativeSeparators(toText(old)));
            return false;
        }
        replaced = toText(old);
    } else if (fs::exists(status)) {
        *reason = QStringLiteral("%1 exists and is not a link; not replacing it").arg(shown);
        return false;
    }

    error.clear();
    // Nothing was at the path, so a plain create is enough; otherwise linkInPlace swaps the old
    // link out without a moment in which the port is missing.
    if (replaced.isNull())
        fs::create_symlink(toPath(targetText), path, error);
    else
        linkInPlace(path, toPath(targetText), error);
    if (error) {
        *reason = QStringLiteral("cannot make the link %1: %2")
                      .arg(shown, QString::fromLocal8Bit(error.message()));
        return false;
    }
    m_path = pathText;
    m_target = targetText;
    // A replaced link into the pseudo-terminals is not put back at remove; only another dangling
    // target is stored to be restored.
    m_replaced = portcheck::isPseudoTerminal(replaced) ? QString() : replaced;
    m_mark = std::move(mark);
    return true;
}

void DeviceLink::remove()
{
    if (m_path.isEmpty())
        return;
    const fs::path path = toPath(m_path);
    std::error_code error;
    // Someone may have put a link of their own there meanwhile; that one stays.
    if (fs::is_symlink(fs::symlink_status(path, error)) &&
        fs::read_symlink(path, error) == toPath(m_target)) {
        if (m_replaced.isEmpty())
            fs::remove(path, error);
        else
            linkInPlace(path, toPath(m_replaced), error);
    }
    m_path.clear();
    // The mark is released after the link is gone, so while the link exists it is always marked.
    m_mark.reset(); // the line is no module's any more
}
