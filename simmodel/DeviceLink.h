#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

// The symbolic link that makes the simulated module's line appear where the tool looks for a
// port (for example build/ports/COM1), marked as a running module's line for as long as the
// module has it (link/PortCheck.h), so that the tool can tell it from a link left behind. It
// takes the place of nothing the technician made: a path that holds a file, a folder or a link
// to something that exists is refused, and so is the link of a module that runs. A link into
// the pseudo-terminals that no running module marks is a leftover of one that was killed (the
// number it names may belong to someone's terminal by now): it is replaced. Any other dangling
// link is replaced too, and put back when the link is removed.
class DeviceLink
{
public:
    DeviceLink() = default;
    ~DeviceLink() { remove(); }
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Makes `path` lead to `target`, creating missing folders on the way. False, with the
    // reason for the technician in *reason, when the path is taken or the link cannot be made.
    bool make(const QString& path, const QString& target, QString* reason);
    // Removes the link if it still leads to the target. Safe to call more than once.
    void remove();

    QString path() const { return m_path; }
    // Why make() refused: a module that runs has the link (another copy of the program).
    bool refusedForRunningModule() const { return m_refusedForRunningModule; }

private:
    QString m_path;
    QString m_target;
    QString m_replaced; // the dangling link's target, to be put back
    std::unique_ptr<QLockFile> m_mark;
    bool m_refusedForRunningModule = false;
};
