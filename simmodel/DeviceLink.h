#pragma once

#include <QString>

// The symbolic link that makes the simulated module's line appear where the tool looks for a
// port (for example build/ports/COM1). It takes the place of nothing the technician made: a
// path that holds a file, a folder or a link to something that exists is refused. A dangling
// link is replaced, and put back when the link is removed, unless it led to a pseudo-terminal
// (the leftover of a simulator that was killed).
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

private:
    QString m_path;
    QString m_target;
    QString m_replaced; // the dangling link's target, to be put back
};
