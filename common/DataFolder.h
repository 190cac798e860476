#pragma once

#include <QString>

class QDateTime;

// Where the technician's work is kept: the folder of the program file when it can be
// written, otherwise the application's per-user configuration folder, so that a copy
// installed in a system folder still keeps its table.
QString defaultDataFolder();
// The choice itself: the program's folder if a file can be created there, else the
// per-user folder (created when missing).
QString chooseDataFolder(const QString& programFolder, const QString& perUserFolder);

// The automatic configuration file inside a data folder, with native separators.
QString automaticConfigPath(const QString& dataFolder);

// Where a table goes when the file at path must not be replaced (it exists but could not be
// read): beside it, named after it and the time, as a ".tvkcf" file that the open dialog
// lists, e.g. "配置-20240501-093012.tvkcf". Never a name that is taken.
QString spareFileBeside(const QString& path, const QDateTime& now);

// The folder whose "COM<n>" entries name the device of port n.
QString portsFolder(const QString& dataFolder);
