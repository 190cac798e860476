/*
 * Mounts a tmpfs of the given size on a temporary folder, keeping strerror's text when that fails.
 * fillLeaving writes a filler file until writes stop succeeding, then shortens it by the bytes
 * wanted free and reports free space as statvfs sees it. The destructor detaches the mount.
 */
#include "support/FullFileSystem.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

FullFileSystem::FullFileSystem(qint64 sizeBytes)
{
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(m_mountPoint.path()).constData(), "tmpfs", 0,
                options.constData()) == 0)
        m_mounted = true;
    else
        m_whyNot = QStringLiteral("cannot mount a tmpfs: %1")
                       .arg(QString::fromLocal8Bit(std::strerror(errno)));
}

FullFileSystem::~FullFileSystem()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint.path()).constData(), MNT_DETACH);
}

qint64 FullFileSystem::fillLeaving(qint64 freeBytes)
{
    const QByteArray filler = QFile::encodeName(m_mountPoint.path() + QStringLiteral("/.filler"));
    const int fd = ::open(filler.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    static const QByteArray block(1 << 16, 'f');
    qint64 written = 0;
    // Each failed or empty write halves the chunk, 64 KiB, 32 KiB … 1, and the loop ends at 0, so
    // even the last partly free page is filled.
    for (size_t chunk = size_t(block.size()); chunk > 0;) {
        const ssize_t n = ::write(fd, block.constData(), chunk);
        if (n > 0)
            written += n;
        else
            chunk /= 2; // full at this size: the last pages take smaller pieces
    }
    // freeBytes of 0 or less keeps the file full; a freeBytes larger than what was written asks
    // for a negative length, which ftruncate refuses, giving −1.
    const bool cut = freeBytes <= 0 || ::ftruncate(fd, written - freeBytes) == 0;
    ::close(fd);
    if (!cut)
        return -1;
    struct statvfs space;
    if (::statvfs(QFile::encodeName(m_mountPoint.path()).constData(), &space) != 0)
        return -1;
    // Available blocks times fragment size; tmpfs frees whole pages, so this can exceed the bytes
    // asked for.
    return qint64(space.f_bavail) * qint64(space.f_frsize);
}
