// Platforms without POSIX files (Windows): the same rules through Qt's file classes.
#include "config/FileAccessDetail.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fileaccess {

using namespace detail;

namespace {

ReadResult refused(ReadResult::Outcome outcome, const QString& reason)
{
    ReadResult result;
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

} // namespace

ReadResult readWholeFile(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    if (info.isDir())
        return refused(ReadResult::Outcome::NotAFile,
                       notRegularReason(QStringLiteral("一个文件夹")));
    if (!info.isFile())
        return refused(ReadResult::Outcome::NotAFile,
                       notRegularReason(QStringLiteral("一个特殊文件")));
    if (info.size() > limit)
        return refused(ReadResult::Outcome::TooLarge, tooLargeReason(info.size(), limit));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(ReadResult::Outcome::Unreadable, file.errorString());
    QByteArray bytes = file.read(limit + 1);
    if (file.error() != QFileDevice::NoError)
        return refused(ReadResult::Outcome::Unreadable, file.errorString());
    if (bytes.size() > limit)
        return refused(ReadResult::Outcome::TooLarge, tooLargeReason(bytes.size(), limit));
    ReadResult result;
    result.outcome = ReadResult::Outcome::Read;
    result.bytes = std::move(bytes);
    return result;
}

WriteResult replaceFile(const QString& path, const QByteArray& bytes)
{
    WriteResult result;
    const QString shownPath = QDir::toNativeSeparators(path);
    const auto fail = [&](const QString& reason) {
        result.reason = reason;
        return result;
    };
    const QFileInfo existing(path);
    if (existing.isDir())
        return fail(QStringLiteral("该路径是一个文件夹，配置未保存：%1").arg(shownPath));
    if (existing.exists()) {
        if (!existing.isFile())
            return fail(QStringLiteral("该路径不是普通文件，配置未保存：%1").arg(shownPath));
        if (!existing.permissions().testFlag(QFileDevice::WriteOwner))
            return fail(QStringLiteral("文件为只读，配置未保存：%1").arg(shownPath));
        if (!existing.isWritable())
            return fail(QStringLiteral("没有写入该文件的权限，配置未保存：%1").arg(shownPath));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(QStringLiteral("无法在文件夹 %1 中写入新文件（%2），配置未保存：%3")
                        .arg(QDir::toNativeSeparators(existing.absolutePath()), file.errorString(),
                             shownPath));
    }
    const auto failedStep = [&](const QString& what, const QString& reason) {
        file.cancelWriting();
        return fail(
            QStringLiteral("%1（%2），配置未保存，原文件未改动：%3").arg(what, reason, shownPath));
    };
    const QString writing = QStringLiteral("写入失败");
    // commit() alone is not to be trusted: a buffered write that failed can still be
    // committed, so every step is checked on its own.
    qint64 allowed = bytes.size();
    const int writeFault = injectedError(FaultStep::Write, &allowed);
    const qint64 toWrite = writeFault ? qMin(allowed, bytes.size()) : bytes.size();
    if (file.write(bytes.constData(), toWrite) != toWrite || !file.flush())
        return failedStep(writing, file.errorString());
    if (writeFault)
        return failedStep(writing, systemErrorText(writeFault));
    if (const int error = injectedError(FaultStep::Sync))
        return failedStep(QStringLiteral("写入磁盘失败"), systemErrorText(error));
    if (const int error = injectedError(FaultStep::Close))
        return failedStep(writing, systemErrorText(error));
    if (const int error = injectedError(FaultStep::Rename))
        return failedStep(QStringLiteral("无法替换原文件"), systemErrorText(error));
    if (!file.commit())
        return failedStep(writing, file.errorString());
    result.written = true;
    return result;
}

} // namespace fileaccess
