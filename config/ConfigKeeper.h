#pragma once

#include "config/ConfigKeys.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class IniDocument;

// What became of the table in one of the keeper's operations.
struct KeeperAnswer
{
    enum class Outcome {
        Loaded,        // `values` hold the file's table
        StartedEmpty,  // at start: the file could not be used; `values` are an empty table
        Refused,       // nothing was read or written: the table stays as it was
        Saved,         // written into the file asked for
        KeptElsewhere, // the file asked for was left alone; the table is in `where`
        NotKept,       // no file holds the table
    };
    Outcome outcome = Outcome::Refused;
    // Loads: the table to show, its selector values not yet brought within their choices.
    std::optional<ConfigValues> values;
    // The file that holds the table now, with native separators; empty when none does.
    QString where;
    // For the technician, "\r\n" between lines; empty when there is nothing to say.
    QString message;
};

// A table file read for a program that only looks at it (relayctl): the table, or why not.
struct TableFileRead
{
    std::optional<ConfigValues> values; // not yet brought within their choices
    // When there are no values, why not: "不是配置文件：<path>", "配置文件不存在：<path>", or
    // "无法读取配置文件 <path>：<reason>". Otherwise a note (the file's encoding when it is
    // not GBK), or empty.
    QString message;
};

TableFileRead readTableFile(const QString& path);

// Keeps the technician's table in files: loads the automatic configuration file at start,
// opens the files the technician chooses, saves at close and by Save As, and keeps the table
// somewhere whenever the file it belongs in must not or cannot take it. Its rules:
// - The automatic file is never replaced by a table that did not come from it: not when it
//   could not be read at start, nor when it is no configuration file, nor when it changed
//   since it was last read or written here (a second window closed first, say). The table
//   then goes beside it, as "配置-<date>-<time>.tvkcf".
// - When the file and the spare beside it cannot be written, the table goes to the first of
//   the fallback folders that takes it (the per-user configuration folder, then the system's
//   temporary folder), and the message says where.
// - A file chosen for Save As that cannot be read is not replaced; one that holds other
//   things keeps them, in its own encoding.
// - Every answer says what happened, where the table is, and what the technician is told.
// No widgets: the window and relayctl show the messages.
class ConfigKeeper
{
public:
    // The per-user configuration folder, then the system's temporary folder.
    static QStringList defaultFallbackFolders();

    // `dataFolder` holds the automatic configuration file. `now` names the spare files.
    explicit ConfigKeeper(const QString& dataFolder,
                          QStringList fallbackFolders = defaultFallbackFolders(),
                          std::function<QDateTime()> now = &QDateTime::currentDateTime);

    QString automaticFile() const { return m_automaticFile; }

    // The automatic file at start: its table, or an empty one with the reason; and whether
    // the data folder can take the table at all, said now rather than at close.
    KeeperAnswer loadAtStart();
    // A file the technician chose: its table, or a refusal that leaves the table as it was.
    KeeperAnswer open(const QString& path);
    // The table into the automatic file, at close.
    KeeperAnswer saveAtClose(const ConfigValues& values);
    // The table into a file the technician chose; the automatic file keeps its rules.
    KeeperAnswer saveAs(const QString& path, const ConfigValues& values);

    // Whether the last save left the table in some file.
    bool tableKept() const { return m_tableKept; }

private:
    bool isAutomatic(const QString& path) const;
    KeeperAnswer save(const QString& path, const ConfigValues& values);
    // Saves the table in a new file beside the automatic one, or failing that in a fallback
    // folder, and says where, after `why`.
    KeeperAnswer keepElsewhere(const QString& why, const IniDocument& document);
    // A save's answer, remembered for tableKept().
    KeeperAnswer saved(KeeperAnswer::Outcome outcome, const QString& where, const QString& message);

    QString m_dataFolder;
    QString m_automaticFile;
    QStringList m_fallbackFolders;
    std::function<QDateTime()> m_now;
    // Why the automatic file, there at start, could not be used; it is then never replaced by
    // a table that did not come from it.
    QString m_automaticUnusable;
    // The automatic file as last read or written here (a digest, or a mark for no file); one
    // that changed since is not replaced.
    std::optional<QByteArray> m_automaticSeen;
    bool m_tableKept = true;
};
