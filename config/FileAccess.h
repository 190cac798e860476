#pragma once

#include <QByteArray>
#include <QString>

// Reading and replacing whole files so that a technician's table is never lost: only regular
// files are read, never with a blocking open, and a file is replaced only once every byte of
// its new content has reached the disk. Each platform has its own implementation.
namespace fileaccess {

// Far above any configuration file (a full table with the longest values is under 2 MB),
// low enough that a file read by mistake cannot exhaust the memory.
constexpr qint64 maxFileSize = 64 * 1024 * 1024;

struct ReadResult
{
    enum class Outcome {
        Read,       // bytes holds the whole file
        Missing,    // nothing there
        NotAFile,   // a folder, FIFO, device or socket: refused without reading
        TooLarge,   // over the limit: refused without reading it all
        Unreadable, // there, but it could not be read (permission, read error)
    };
    Outcome outcome = Outcome::Missing;
    QByteArray bytes;
    QString reason; // for the technician, in Chinese; empty for Read and Missing
};

// Reads the whole file at path (links followed) if it is a regular file of at most `limit`
// bytes.
ReadResult readWholeFile(const QString& path, qint64 limit = maxFileSize);

struct WriteResult
{
    bool written = false;
    // When not written: the step that failed, in Chinese, with the reason ("写入失败（磁盘已
    // 满……）"); the file named by path is then as it was before.
    QString reason;
};

// Puts bytes in place of the file at path (a link is followed to its file): they are written
// to a new file in the same folder, which is flushed to the disk and only then renamed over
// the old one, so that a full disk, a failing device or the end of the process at any moment
// leaves either the old or the new file whole. The old file's permissions are kept. A file
// whose owner may not write it is not replaced, even by an administrator, as the read-only
// attribute is respected on Windows. A missing file is created.
WriteResult replaceFile(const QString& path, const QByteArray& bytes);

// Whether a new file can be made in the folder, which is made first where it is missing, as a
// save there would need: empty when it can, otherwise why not, in Chinese. Nothing is left
// behind in the folder.
QString whyFolderTakesNoFile(const QString& folder);

// The system's error number as the technician should read it: a Chinese description with the
// system's own text in parentheses, e.g. "磁盘已满（No space left on device）".
QString systemErrorText(int error);

// Test seam: the saves that follow fail at one step with a system error (e.g. ENOSPC), as a
// full disk or a failing device would make them. For Step::Write, `afterBytes` bytes of the
// new file are written before the failure.
enum class FaultStep { None, Write, Sync, Close, Rename };
void injectSaveFault(FaultStep step, int error, qint64 afterBytes = 0);

} // namespace fileaccess
