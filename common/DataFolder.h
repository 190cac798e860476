#pragma once

#include <QString>

class QDateTime;

// Where the technician's work is kept: the folder of the program file when the program runs
// where it was built or unpacked and that folder can be written; otherwise the application's
// per-user configuration folder, so that an installed copy keeps each user's table apart and
// never writes into the system's folders, whoever runs it.
QString defaultDataFolder();
// The application's per-user configuration folder.
QString perUserDataFolder();
// The choice itself: the per-user folder (created when missing) for an installed copy or a
// program folder no file can be created in; otherwise the program's folder.
QString chooseDataFolder(const QString& programFolder, const QString& perUserFolder);
// An installed copy sits in a "bin" folder beside "share/applications/relaytool.desktop",
// whatever the prefix.
bool isInstalledCopy(const QString& programFolder);

// Why no file can be created in the folder, or nothing when one can. Permission bits do not
// tell the whole story (read-only mounts, administrators), so the folder is asked to hold one.
QString whyNoFileIn(const QString& folder);

// The automatic configuration file inside a data folder, with native separators.
QString automaticConfigPath(const QString& dataFolder);

// Where a table goes when the file at path must not be replaced (it exists but could not be
// read): beside it, named after it and the time, as a ".tvkcf" file that the open dialog
// lists, e.g. "配置-20240501-093012.tvkcf". Never a name that is taken.
QString spareFileBeside(const QString& path, const QDateTime& now);

// The folder whose "COM<n>" entries name the device of port n.
QString portsFolder(const QString& dataFolder);
