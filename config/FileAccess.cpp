/*
 * Holds the parts the platforms' file-access implementations share: the Chinese texts of the
 * reasons they give, and the test seam for failing saves. injectSaveFault stores a single fault in
 * a file-scope variable. Implementations ask detail::injectedError at each step whether that step
 * should fail. The fault stays in force for every following save until another call replaces it,
 * for example with FaultStep::None.
 */
#include "config/FileAccessDetail.h"

#include <QDir>

#include <cerrno>
#include <cstring>

namespace fileaccess {

namespace {

struct Fault
{
    FaultStep step = FaultStep::None;
    int error = 0;
    qint64 afterBytes = 0;
};

// One fault at a time: each injectSaveFault replaces the previous one.
Fault injected;

} // namespace

QString systemErrorText(int error)
{
    // The errors a technician meets when saving or reading a table; others show the
    // system's text alone.
    struct Known
    {
        int error;
        const char16_t* text;
    };
    static const Known known[] = {
        {ENOSPC, u"磁盘已满"},
#ifdef EDQUOT
        {EDQUOT, u"超出磁盘配额"},
#endif
        {EACCES, u"没有权限"},
        {EPERM, u"操作不被允许"},
        {EROFS, u"文件系统为只读"},
        {EIO, u"输入/输出错误，磁盘或设备可能有故障"},
        {EFBIG, u"文件超过允许的大小"},
        {ENOENT, u"文件或文件夹不存在"},
        {ENOTDIR, u"路径中有一部分不是文件夹"},
        {EISDIR, u"是一个文件夹"},
        {ELOOP, u"链接层数过多"},
        {ENAMETOOLONG, u"文件名过长"},
        {EMFILE, u"打开的文件过多"},
        {ENFILE, u"打开的文件过多"},
        {ENOMEM, u"内存不足"},
        {EBUSY, u"文件正被占用"},
    };
    // Texts from strerror are converted from the local 8-bit encoding; known errors get a Chinese
    // prefix, and all others return this text alone.
    const QString system = QString::fromLocal8Bit(std::strerror(error));
    for (const Known& entry : known) {
        // The first match wins; EMFILE and ENFILE deliberately share one text.
        if (entry.error == error)
            return QStringLiteral("%1（%2）").arg(QString::fromUtf16(entry.text), system);
    }
    return system;
}

void injectSaveFault(FaultStep step, int error, qint64 afterBytes)
{
    injected = {step, error, afterBytes};
}

namespace detail {

int injectedError(FaultStep step, qint64* allowedBytes)
{
    // FaultStep::None never fails, even when it was injected; a different step leaves
    // *allowedBytes untouched.
    if (injected.step != step || step == FaultStep::None)
        return 0;
    if (allowedBytes)
        *allowedBytes = injected.afterBytes;
    return injected.error;
}

QString notRegularReason(const QString& kind)
{
    return QStringLiteral("不是普通文件，而是%1").arg(kind);
}

QString tooLargeReason(qint64 size, qint64 limit)
{
    return QStringLiteral("文件过大（%1 字节，上限为 %2 字节）").arg(size).arg(limit);
}

QString savedOverFolderReason(const QString& shownPath)
{
    return QStringLiteral("该路径是一个文件夹，配置未保存：%1").arg(shownPath);
}

QString readOnlyReason(const QString& shownPath)
{
    return QStringLiteral("文件为只读，配置未保存：%1").arg(shownPath);
}

QString noWritePermissionReason(const QString& shownPath)
{
    return QStringLiteral("没有写入该文件的权限，配置未保存：%1").arg(shownPath);
}

QString noNewFileReason(const QString& folder, const QString& reason, const QString& shownPath)
{
    return QStringLiteral("无法在文件夹 %1 中写入新文件（%2），配置未保存：%3")
        .arg(QDir::toNativeSeparators(folder), reason, shownPath);
}

// The step chooses the wording: Sync and Rename have their own, while Write and Close share the
// write-failure text.
QString stepFailedReason(FaultStep step, const QString& reason, const QString& shownPath,
                         bool existed)
{
    // A close can be where a lost write is first reported, so it reads as a failed write.
    const QString what = step == FaultStep::Sync     ? QStringLiteral("写入磁盘失败")
                         : step == FaultStep::Rename ? QStringLiteral("无法替换原文件")
                                                     : QStringLiteral("写入失败");
    // "The old file is untouched" only where there was one.
    return (existed ? QStringLiteral("%1（%2），配置未保存，原文件未改动：%3")
                    : QStringLiteral("%1（%2），配置未保存：%3"))
        .arg(what, reason, shownPath);
}

} // namespace detail

} // namespace fileaccess
