#pragma once

#include <QString>
#include <QTemporaryDir>

// A small file system of its own (tmpfs) that the test fills up, as a full disk. Mounting
// needs the right to (an administrator, usually); isMounted() tells.
class FullFileSystem
{
public:
    explicit FullFileSystem(qint64 sizeBytes);
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNotMounted() const { return m_whyNot; }
    QString path() const { return m_mountPoint.path(); }

    // Fills the rest with a hidden file until the system says it is full, then gives back
    // `freeBytes` (whole pages). Answers the bytes left free.
    qint64 fillLeaving(qint64 freeBytes);

private:
    QTemporaryDir m_mountPoint;
    bool m_mounted = false;
    QString m_whyNot;
};
