#pragma once

#include "protocol/ProcedureHost.h"

#include <QPointer>

class MainWindow;
class QProgressBar;
class UserDialogs;

// The window's side of a bus procedure: its port, its boxes, its progress bar, its receive
// log and the learning table's controls. Waits keep the window handling its events; once the
// window begins to close, every wait answers Abandon and nothing of the window is touched.
// Lives on the stack of the handler that runs the procedure, so it outlives a window that
// goes away during a wait.
class WindowProcedureHost : public ProcedureHost
{
public:
    WindowProcedureHost(MainWindow& window, UserDialogs& dialogs, QProgressBar* progress);

    bool portOpen() const override;
    SendResult send(const QByteArray& bytes) override;
    WaitAnswer wait(int milliseconds) override;
    bool confirm(const QString& text, const QString& caption) override;
    void showMessage(const QString& text, const QString& caption, Buttons buttons) override;
    void setProgress(int position) override;
    void appendLog(const QString& text) override;
    encoding::EntryValues entry(int number) override;
    void setSceneChoices(int number, int relayIndex, int functionIndex) override;

private:
    bool windowGone() const;

    QPointer<MainWindow> m_window;
    UserDialogs& m_dialogs;
    QPointer<QProgressBar> m_progress;
};
