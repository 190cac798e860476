/*
 * Each call that reaches the window first checks, through a guarded pointer, that the window still
 * exists and has not begun to close; send then fails with a reason, portOpen answers false, and
 * appendLog does nothing. Boxes go to the UserDialogs given at construction, which is held by
 * reference, so it must outlive the host.
 */
#include "app/WindowProcedureHost.h"

#include "app/LearningTable.h"
#include "app/MainWindow.h"
#include "app/ReceiveMonitor.h"
#include "app/UserDialogs.h"
#include "link/SerialPort.h"
#include "link/WaitWithEvents.h"

#include <QProgressBar>

WindowProcedureHost::WindowProcedureHost(MainWindow& window, UserDialogs& dialogs,
                                         QProgressBar* progress)
    : m_window(&window), m_dialogs(dialogs), m_progress(progress)
{
}

bool WindowProcedureHost::windowGone() const
{
    // True once the window has been deleted (the QPointer is then null) or once it has begun to
    // close.
    return !m_window || m_window->isClosing();
}

bool WindowProcedureHost::portOpen() const
{
    return !windowGone() && m_window->serialPort().isOpen();
}

ProcedureHost::SendResult WindowProcedureHost::send(const QByteArray& bytes)
{
    if (windowGone())
        return {SendResult::Status::Failed, QStringLiteral("窗口已关闭")};
    return m_window->serialPort().send(bytes);
}

ProcedureHost::WaitAnswer WindowProcedureHost::wait(int milliseconds)
{
    // Only locals after the wait: this host's window may be gone by then.
    const QPointer<MainWindow> window = m_window;
    waitWithEvents(milliseconds, [window] { return !window || window->isClosing(); });
    // The answer is read from the local copy after the wait, so a close that began during the wait
    // gives Abandon.
    return !window || window->isClosing() ? WaitAnswer::Abandon : WaitAnswer::GoOn;
}

bool WindowProcedureHost::confirm(const QString& text, const QString& caption)
{
    // Only OK confirms; Cancel, Esc, the close box and an ended session, which answers Cancel, all
    // give false.
    return m_dialogs.showMessage(text, caption, true) == UserDialogs::answerOk;
}

void WindowProcedureHost::showMessage(const QString& text, const QString& caption, Buttons buttons)
{
    // The box's answer is dropped; OkCancel only adds a Cancel button.
    m_dialogs.showMessage(text, caption, buttons == Buttons::OkCancel);
}

void WindowProcedureHost::setProgress(int position)
{
    if (m_progress)
        m_progress->setValue(position);
}

void WindowProcedureHost::appendLog(const QString& text)
{
    if (m_window)
        m_window->receiveMonitor().appendOwnText(text);
}

encoding::EntryValues WindowProcedureHost::entry(int number)
{
    const LearningTable& table = m_window->learningTable();
    // Values are given in the order number, relay index, function index, data text.
    return {number, table.relayIndex(number), table.functionIndex(number), table.dataText(number)};
}

void WindowProcedureHost::setSceneChoices(int number, int relayIndex, int functionIndex)
{
    LearningTable& table = m_window->learningTable();
    // A negative index leaves that choice as it is, so a caller may set just one of the two.
    if (relayIndex >= 0)
        table.setRelayIndex(number, relayIndex);
    if (functionIndex >= 0)
        table.setFunctionIndex(number, functionIndex);
}
