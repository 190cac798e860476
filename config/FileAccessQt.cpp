// Platforms without POSIX files (Windows): the same rules through Qt's file classes.
#include "config/FileAccessDetail.h"

#include "common/DataFolder.h"
#include "common/FileKind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace fileaccess {

using namespace detail;

namespace {

// Builds a result that holds only the outcome and the reason; the bytes stay empty.
ReadResult refused(ReadResult::Outcome outcome, const QString& reason)
{
    ReadResult result;
    result.outcome = outcome;
    result.reason = reason;
    return result;
}

} // namespace

// A result with no reason and no outcome set stands for a missing file. Every refusal carries an
// outcome and a text, and a readable file comes back as Read with its bytes.
ReadResult readWholeFile(const QString& path, qint64 limit)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        // A folder that may be listed but not searched shows its files without letting them be
        // looked at: such a file is there, and it cannot be read. A link to nothing is missing.
        const QStringList listed =
            info.dir().entryList({info.fileName()}, QDir::AllEntries | QDir::Hidden | QDir::System);
        if (info.isSymLink() || !listed.contains(info.fileName()))
            return {};
        // QFileInfo does not see the file even though the folder lists it, so this open is made
        // only for its error text, which becomes the reason.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        return refused(ReadResult::Outcome::Unreadable, file.errorString());
    }
    if (info.isDir())
        return refused(ReadResult::Outcome::NotAFile, notRegularReason(filekind::folder()));
    if (!info.isFile())
        return refused(ReadResult::Outcome::NotAFile, notRegularReason(filekind::special()));
    if (info.size() > limit)
        return refused(ReadResult::Outcome::TooLarge, tooLargeReason(info.size(), limit));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refused(ReadResult::Outcome::Unreadable, file.errorString());
    // One byte past the limit is asked for, so a file that grew after the size check still shows
    // as too large. With a limit of 100 and a file grown to 150 bytes, 101 bytes come back and the
    // test below refuses it.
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

QString whyFolderTakesNoFile(const QString& folder)
{
    // mkpath makes every missing level in one call, so a failure names the whole folder rather
    // than the level that could not be made.
    if (!QDir().mkpath(folder))
        return QStringLiteral("无法创建文件夹 %1").arg(QDir::toNativeSeparators(folder));
    return whyNoFileIn(folder);
}

WriteResult replaceFile(const QString& path, const QByteArray& bytes)
{
    WriteResult result;
    const QString shownPath = QDir::toNativeSeparators(path);
    const auto fail = [&](const QString& reason) {
        result.reason = reason;
        return result;
    };
    // QSaveFile puts a new file in place of the old one, so the old file's permissions are checked
    // here first. A read-only file gets its own reason, separate from a file the user may not
    // write.
    const QFileInfo existing(path);
    if (existing.isDir())
        return fail(savedOverFolderReason(shownPath));
    if (existing.exists()) {
        if (!existing.isFile())
            return fail(QStringLiteral("该路径不是普通文件，配置未保存：%1").arg(shownPath));
        if (!existing.permissions().testFlag(QFileDevice::WriteOwner))
            return fail(readOnlyReason(shownPath));
        if (!existing.isWritable())
            return fail(noWritePermissionReason(shownPath));
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return fail(noNewFileReason(existing.absolutePath(), file.errorString(), shownPath));
    }
    // cancelWriting discards the new file, so the old one stays as it was. Whether a file existed
    // chooses the wording of the reason.
    const auto failedStep = [&](FaultStep step, const QString& reason) {
        file.cancelWriting();
        return fail(stepFailedReason(step, reason, shownPath, existing.exists()));
    };
    // commit() alone is not to be trusted: a buffered write that failed can still be
    // committed, so every step is checked on its own.
    qint64 allowed = bytes.size();
    // An injected write error lets only the allowed bytes through and then fails, standing for a
    // full disk. With 1000 bytes and 300 allowed, 300 bytes are written and flushed, then the
    // Write step is reported.
    const int writeFault = injectedError(FaultStep::Write, &allowed);
    const qint64 toWrite = writeFault ? qMin(allowed, bytes.size()) : bytes.size();
    if (file.write(bytes.constData(), toWrite) != toWrite || !file.flush())
        return failedStep(FaultStep::Write, file.errorString());
    if (writeFault)
        return failedStep(FaultStep::Write, systemErrorText(writeFault));
    // Syncing, closing and renaming all happen inside commit(), so their injected errors are
    // checked just before it.
    if (const int error = injectedError(FaultStep::Sync))
        return failedStep(FaultStep::Sync, systemErrorText(error));
    if (const int error = injectedError(FaultStep::Close))
        return failedStep(FaultStep::Close, systemErrorText(error));
    if (const int error = injectedError(FaultStep::Rename))
        return failedStep(FaultStep::Rename, systemErrorText(error));
    if (!file.commit())
        return failedStep(FaultStep::Write, file.errorString());
    result.written = true;
    return result;
}

} // namespace fileaccess
