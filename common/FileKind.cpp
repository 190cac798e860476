/*
 * Turns a POSIX file mode into the phrase a reason shows for what stands at a path. It falls back
 * to the special-file phrase when no known type bit matches or the platform has no such modes.
 */
#include "common/FileKind.h"

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace filekind {

QString folder()
{
    return QStringLiteral("一个文件夹");
}

QString special()
{
    return QStringLiteral("一个特殊文件");
}

QString ofMode([[maybe_unused]] unsigned mode)
{
#ifdef Q_OS_UNIX
    if (S_ISREG(mode))
        return QStringLiteral("一个普通文件");
    if (S_ISDIR(mode))
        return folder();
    if (S_ISFIFO(mode))
        return QStringLiteral("一个管道（FIFO）");
    if (S_ISCHR(mode))
        return QStringLiteral("一个字符设备");
    if (S_ISBLK(mode))
        return QStringLiteral("一个块设备");
    if (S_ISSOCK(mode))
        return QStringLiteral("一个套接字");
#endif
    return special();
}

} // namespace filekind
