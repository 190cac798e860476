#pragma once

#include <QString>

#include <optional>

// What stands behind a port's path before it is opened, so that the tool never opens the wrong
// device and can say why it will not open one: a link to nothing, a file that is no serial
// device, a device another program holds, a session's terminal, or the line of a simulated
// module that is no longer running. Serial devices are a POSIX matter here; elsewhere every
// path passes and the serial layer's own answer stands.
namespace portcheck {

struct Process
{
    qint64 pid = 0;
    QString name;

    // "relayctl（进程 650）"
    QString described() const;
};

enum class Verdict {
    Usable,
    Missing,          // the path, or the target of its link, does not exist
    NotSerial,        // a regular file, a FIFO, a folder, a block device, a socket
    NoPermission,     // the user may not read and write it (the dialout group)
    HeldByAnother,    // another program has it open, or holds its lock
    SessionTerminal,  // it is some process's controlling terminal: someone's shell
    SimulatorGone,    // a link into the pseudo-terminals whose simulated module has ended
};

struct Finding
{
    Verdict verdict = Verdict::Usable;
    // The device behind the path, links followed; the path itself where there is none.
    QString device;
    // For the technician, in Chinese; empty when usable.
    QString reason;
    // The system's own words, where it gave any ("No such file or directory").
    QString systemWords;
};

// Looks at `path` (a device, or a link to one) as the tool is about to open it.
Finding examine(const QString& path);

// The lock file the serial layer takes for a device opened by `path`: "LCK..<name>" in the
// first lock folder that can hold it, "/dev/" left out of the name and "/" written as "_".
QString lockFileFor(const QString& path);
// The live process that holds the lock for `path`, if any, this one included (a lock left by
// a process that has ended holds nothing).
std::optional<Process> lockHolder(const QString& path);

// A simulated module marks its line as in use, by the same convention, under the name of the
// link it made for the tool (the tool itself opens the device behind the link, under the
// device's name, so the two never meet): the path whose lock that is, for a link at
// `linkPath`, spelled the same however the link was named.
QString moduleMarkFor(const QString& linkPath);

// True where `device` is a pseudo-terminal's end that a simulated module opened for the tool.
bool isPseudoTerminal(const QString& device);

// The reasons for the technician that the serial layer's own refusals lead to as well.
QString heldByReason(const Process& holder);
QString noPermissionReason();

} // namespace portcheck
