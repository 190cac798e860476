/*
 * Chooses where the program keeps its data and names the files in it. The program's own folder is
 * used unless it is an installed copy or a probe file cannot be created there; otherwise the
 * per-user folder is used. The configuration path, spare-file names and ports folder are all built
 * from the folder that choice returns.
 */
#include "common/DataFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

QString whyNoFileIn(const QString& folder)
{
    // The XXXXXX becomes a unique suffix, and the probe is removed again when it goes out of
    // scope, so the folder is left as it was.
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-probe-XXXXXX")));
    return probe.open() ? QString() : probe.errorString();
}

bool isInstalledCopy(const QString& programFolder)
{
    const QDir bin(programFolder);
    // For a program in /usr/bin this looks for /usr/share/applications/relaytool.desktop.
    return bin.dirName() == QLatin1String("bin") &&
           QFileInfo::exists(
               bin.filePath(QStringLiteral("../share/applications/relaytool.desktop")));
}

QString chooseDataFolder(const QString& programFolder, const QString& perUserFolder)
{
    if (!isInstalledCopy(programFolder) && whyNoFileIn(programFolder).isEmpty())
        return programFolder;
    QDir().mkpath(perUserFolder);
    return perUserFolder;
}

QString perUserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
}

QString defaultDataFolder()
{
    return chooseDataFolder(QCoreApplication::applicationDirPath(), perUserDataFolder());
}

QString automaticConfigPath(const QString& dataFolder)
{
    // cleanPath drops a trailing separator, so the name is never joined with a doubled one.
    return QDir::toNativeSeparators(QDir::cleanPath(dataFolder) + QStringLiteral("/配置.tvk"));
}

QString spareFileBeside(const QString& path, const QDateTime& now)
{
    const QFileInfo original(path);
    const QString stem = original.dir().filePath(original.completeBaseName() + QLatin1Char('-') +
                                                 now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    QString spare = stem + QStringLiteral(".tvkcf");
    // exists() follows a link, so a dangling link would read as free; testing isSymLink too keeps
    // that name untaken. A second clash in the same second gives "-2", then "-3".
    for (int n = 2; QFileInfo::exists(spare) || QFileInfo(spare).isSymLink(); ++n)
        spare = stem + QStringLiteral("-%1.tvkcf").arg(n);
    return QDir::toNativeSeparators(spare);
}

QString portsFolder(const QString& dataFolder)
{
    return QDir::cleanPath(dataFolder) + QStringLiteral("/ports");
}
