#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The real program, started headless from a copy in a folder of its own, which is then its
// data folder, either as this user or as the unprivileged user 65534 (for what permissions
// do not stop an administrator from doing). Its per-user configuration folder and its
// temporary folder are folders of the test's, never the real ones.
class ToolProcess
{
public:
    // Copies the built program into `folder`.
    ToolProcess(const QString& builtProgram, const QString& folder);
    ~ToolProcess();

    // Where the program's per-user configuration folder and temporary folder lie (both made
    // when the program needs them); by default in a temporary folder of the test's.
    void setOtherFolders(const QString& configHome, const QString& temporary);
    // The per-user configuration folder the program uses.
    QString perUserFolder() const;

    // Empty when the program can be run as user 65534 (util-linux's setpriv, as root, or this
    // process is an ordinary user already and runs it itself); otherwise why not.
    static QString whyNotAsOrdinaryUser();
    // Gives the folder and everything in it to the user the program will run as.
    bool handFolderToOrdinaryUser() const;

    bool start(bool asOrdinaryUser = false);
    // Waits until the program catches `signal`, which it does once its window is up.
    bool waitUntilCatching(int signal, int timeoutMs);
    // Sends the signal and waits for the program to end.
    bool endWith(int signal, int timeoutMs);

    QString program() const { return m_program; }
    qint64 msToReady() const { return m_msToReady; }
    qint64 msToEnd() const { return m_msToEnd; }
    int exitCode() const { return m_process.exitCode(); }
    QProcess::ExitStatus exitStatus() const { return m_process.exitStatus(); }
    QString standardError();

private:
    QString m_program;
    QTemporaryDir m_otherFolders;
    QString m_configHome;
    QProcess m_process;
    qint64 m_startedAt = 0;
    qint64 m_msToReady = -1;
    qint64 m_msToEnd = -1;
    QByteArray m_error;
};
