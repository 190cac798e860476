/*
 * Keeps the technician's table in files: reads go through readConfigFile and readConfigValues,
 * writes put the values back into the file's own document with writeConfigValues and hand it to
 * writeIniFile. loadAtStart and open record the automatic file's state in m_automaticSeen and
 * m_automaticUnusable. save checks both before it replaces the automatic file, and sends any
 * refused, changed or failed automatic save to keepElsewhere. Every save's answer passes through
 * saved, which records tableKept(). Until loadAtStart or open has recorded a digest,
 * m_automaticSeen is empty and save skips the change check.
 */
#include "config/ConfigKeeper.h"

#include "common/DataFolder.h"
#include "config/ConfigFile.h"
#include "config/FileAccess.h"
#include "config/IniDocument.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace {

using Outcome = KeeperAnswer::Outcome;
using FileOutcome = ConfigFileRead::Outcome;

QString shown(const QString& path)
{
    // Paths in messages and in KeeperAnswer::where are shown with native separators.
    return QDir::toNativeSeparators(path);
}

// What a configuration file holds, as far as telling a change goes: a digest of its bytes, or
// a mark for no file at all.
QByteArray fileState(const IniDocument& document)
{
    // Two documents with the same bytes give the same digest, so a file written here and read back
    // unchanged compares equal.
    return QCryptographicHash::hash(document.fileBytes(), QCryptographicHash::Sha1);
}

QByteArray fileState(const ConfigFileRead& file)
{
    // A one-byte mark can never equal a 20-byte SHA-1 digest. A file that appears after a start
    // with no file therefore counts as changed, and so does one that vanishes.
    return file.outcome == FileOutcome::Missing ? QByteArray(1, '-') : fileState(file.document);
}

// Why a file gives no table to show.
QString whyNoTable(const ConfigFileRead& file, const QString& path)
{
    // A missing file carries an empty message, so a text is made here; the other outcomes bring
    // their own message, which names the file.
    if (file.outcome == FileOutcome::Missing)
        return QStringLiteral("配置文件不存在：%1").arg(shown(path));
    return file.message;
}

// The technician is told of every file that is not GBK, which the tool itself writes.
QString encodingNote(const IniDocument& document, const QString& path)
{
    // The empty note for GBK is dropped by loadAtStart or passed on as an empty message.
    if (document.encoding() == FileEncoding::Gbk)
        return {};
    return QStringLiteral("配置文件 %1 的编码是 %2，已按此编码读取；写回该文件时仍用此编码。")
        .arg(shown(path), encodingName(document.encoding()));
}

KeeperAnswer answer(Outcome outcome, const QString& where, const QString& message,
                    std::optional<ConfigValues> values = std::nullopt)
{
    KeeperAnswer result;
    result.outcome = outcome;
    result.where = where;
    result.message = message;
    result.values = std::move(values);
    return result;
}

// The comparison is purely textual after the paths are made absolute and cleaned: "a/./b" matches
// "a/b", but two spellings that reach one folder through a link do not.
bool sameFolder(const QString& one, const QString& other)
{
    return QDir::cleanPath(QDir(one).absolutePath()) == QDir::cleanPath(QDir(other).absolutePath());
}

} // namespace

// Unlike loadAtStart, a missing file gives no values here, only the message saying it does not
// exist.
TableFileRead readTableFile(const QString& path)
{
    const ConfigFileRead file = readConfigFile(path);
    TableFileRead table;
    if (file.outcome != FileOutcome::Read) {
        table.message = whyNoTable(file, path);
        return table;
    }
    table.values = readConfigValues(file.document);
    table.message = encodingNote(file.document, path);
    return table;
}

QStringList ConfigKeeper::defaultFallbackFolders()
{
    return {perUserDataFolder(), QDir::tempPath()};
}

ConfigKeeper::ConfigKeeper(const QString& dataFolder, QStringList fallbackFolders,
                           std::function<QDateTime()> now)
    : m_dataFolder(dataFolder), m_automaticFile(automaticConfigPath(dataFolder)),
      m_fallbackFolders(std::move(fallbackFolders)), m_now(std::move(now))
{
}

bool ConfigKeeper::isAutomatic(const QString& path) const
{
    // Separators are unified and the paths cleaned, but neither is made absolute, so a relative
    // spelling of the automatic file does not match.
    return QDir::cleanPath(QDir::fromNativeSeparators(path)) ==
           QDir::cleanPath(QDir::fromNativeSeparators(m_automaticFile));
}

KeeperAnswer ConfigKeeper::loadAtStart()
{
    const ConfigFileRead file = readConfigFile(m_automaticFile);
    QStringList said;
    KeeperAnswer result;
    // holdsTable includes Missing: the table starts empty, `where` stays empty because no file
    // holds it, and the '-' mark is recorded. A file another window creates before close is then
    // caught as a change.
    if (file.holdsTable()) {
        m_automaticSeen = fileState(file);
        m_automaticUnusable.clear();
        result =
            answer(Outcome::Loaded, file.outcome == FileOutcome::Read ? m_automaticFile : QString(),
                   {}, readConfigValues(file.document));
        said << encodingNote(file.document, m_automaticFile);
    } else {
        // Remembered so that save keeps refusing to replace the automatic file, even if a later
        // read of it succeeds.
        m_automaticUnusable = file.message;
        result = answer(Outcome::StartedEmpty, {}, {}, ConfigValues());
        said << file.message + QStringLiteral("\r\n表格从空白开始。关闭时不会覆盖该文件，表格将"
                                              "另存到它旁边的新文件中。");
    }
    // The data folder is tested now so the technician learns at start, not at close, that the
    // table must go elsewhere.
    if (const QString why = fileaccess::whyFolderTakesNoFile(m_dataFolder); !why.isEmpty()) {
        said << QStringLiteral("数据文件夹 %1 无法保存表格：%2\r\n关闭时表格将保存到别处，"
                               "并告知保存位置。")
                    .arg(shown(m_dataFolder), why);
    }
    // Drops the empty encoding note, so a GBK file in a writable folder gives an empty message
    // rather than stray separators.
    said.removeAll(QString());
    result.message = said.join(QStringLiteral("\r\n\r\n"));
    return result;
}

KeeperAnswer ConfigKeeper::open(const QString& path)
{
    const ConfigFileRead file = readConfigFile(path);
    if (file.outcome != FileOutcome::Read)
        return answer(Outcome::Refused, {},
                      whyNoTable(file, path) + QStringLiteral("\r\n表格未改动。"));
    // Opening any other file leaves the automatic file's recorded state alone; opening the
    // automatic file itself re-arms it with the new digest.
    if (isAutomatic(path)) {
        m_automaticSeen = fileState(file);
        m_automaticUnusable.clear(); // the table now comes from it
    }
    return answer(Outcome::Loaded, shown(path), encodingNote(file.document, path),
                  readConfigValues(file.document));
}

KeeperAnswer ConfigKeeper::saveAtClose(const ConfigValues& values)
{
    return save(m_automaticFile, values);
}

KeeperAnswer ConfigKeeper::saveAs(const QString& path, const ConfigValues& values)
{
    return save(path, values);
}

KeeperAnswer ConfigKeeper::save(const QString& path, const ConfigValues& values)
{
    // The existing file is read first so its encoding and any other sections survive: the values
    // are written into its own document.
    const ConfigFileRead existing = readConfigFile(path);
    const bool automatic = isAutomatic(path);
    // A file whose content could not be read is never replaced by a table that did not come
    // from it; nor is the automatic file when it holds no table.
    QString unusable;
    // NotAFile, TooLarge and Unreadable always refuse; NotConfiguration refuses only for the
    // automatic file, so Save As onto such a file keeps its other contents. A readable automatic
    // file is still refused when it was unusable at start.
    if (!existing.canWriteBack() || (automatic && !existing.holdsTable()))
        unusable = existing.message;
    else if (automatic && existing.outcome == FileOutcome::Read)
        unusable = m_automaticUnusable;

    // When refused, a fresh document is used so nothing of the file that could not be used is
    // copied into the spare.
    IniDocument document = unusable.isEmpty() ? existing.document : IniDocument();
    writeConfigValues(document, values);
    if (!unusable.isEmpty()) {
        if (automatic)
            return keepElsewhere(unusable, document);
        return saved(Outcome::Refused, {},
                     unusable + QStringLiteral("\r\n为免丢失该文件中的内容，配置未写入该文件，"
                                               "请另选文件名。"));
    }
    // For example: start reads digest D1, another window saves D2, close finds D2 ≠ D1 and the
    // table goes to a spare. A file missing at start and still missing compares '-' with '-' and
    // is written.
    if (automatic && m_automaticSeen && fileState(existing) != *m_automaticSeen) {
        return keepElsewhere(
            QStringLiteral("配置文件 %1 在本程序运行期间被改动过（也许是另一个窗口保存的）。")
                .arg(shown(path)),
            document);
    }
    QString reason;
    if (writeIniFile(path, document, &reason)) {
        // Recording our own write keeps a second save in the same run from taking it for someone
        // else's change.
        if (automatic)
            m_automaticSeen = fileState(document);
        return saved(Outcome::Saved, shown(path), {});
    }
    const QString failed = QStringLiteral("配置文件保存失败：\r\n%1").arg(reason);
    // At close nothing else keeps the table, so it goes elsewhere; after Save As the
    // technician is there to choose another file.
    if (automatic)
        return keepElsewhere(failed, document);
    return saved(Outcome::NotKept, {}, failed);
}

// One timestamp names every candidate. The spare beside the automatic file comes first, then the
// same name in each fallback folder; empty entries and the data folder itself are skipped, since
// the data folder was already tried.
KeeperAnswer ConfigKeeper::keepElsewhere(const QString& why, const IniDocument& document)
{
    const QDateTime now = m_now();
    QStringList candidates{spareFileBeside(m_automaticFile, now)};
    const QString name = QFileInfo(m_automaticFile).fileName();
    for (const QString& folder : std::as_const(m_fallbackFolders)) {
        if (!folder.isEmpty() && !sameFolder(folder, m_dataFolder))
            candidates << spareFileBeside(QDir(folder).filePath(name), now);
    }
    QStringList failures;
    for (const QString& candidate : std::as_const(candidates)) {
        // mkpath's result is not checked; a folder that could not be made shows up as
        // writeIniFile's reason.
        QDir().mkpath(QFileInfo(candidate).absolutePath());
        QString reason;
        if (!writeIniFile(candidate, document, &reason)) {
            failures << reason;
            continue;
        }
        // The attempts that failed are named: each reason names its file.
        const QString before = failures.isEmpty() ? QStringLiteral("，")
                                                  : QStringLiteral("；另存失败：\r\n%1\r\n")
                                                        .arg(failures.join(QStringLiteral("\r\n")));
        // The first candidate written wins; earlier failures are listed before its path.
        return saved(
            Outcome::KeptElsewhere, candidate,
            why +
                QStringLiteral("\r\n该文件未被覆盖%1表格已另存为：\r\n%2").arg(before, candidate));
    }
    // Every candidate failed: each reason, naming its file, is listed.
    return saved(Outcome::NotKept, {},
                 why + QStringLiteral("\r\n该文件未被覆盖；表格另存也失败了：\r\n%1")
                           .arg(failures.join(QStringLiteral("\r\n"))));
}

KeeperAnswer ConfigKeeper::saved(Outcome outcome, const QString& where, const QString& message)
{
    // Refused and NotKept both count as not kept, so a Save As refused for an unreadable file
    // clears tableKept(). Loads never call this and leave it as it was.
    m_tableKept = outcome == Outcome::Saved || outcome == Outcome::KeptElsewhere;
    return answer(outcome, where, message);
}
