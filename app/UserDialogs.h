#pragma once

#include "protocol/ProcedureHost.h"

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QDialog;
class QWidget;

// What a file dialog is asked to do; it keeps nothing between uses, the window does.
struct FileDialogRequest
{
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    QString filter;        // e.g. "配置文件(*.tvkcf)"
    QString defaultSuffix; // without the dot; empty for none
    QString fileName;      // pre-filled path, may be empty
};

// Every modal box and file dialog of the tool goes through here, so that tests can answer
// them instead of a person.
class UserDialogs
{
public:
    static constexpr int answerOk = 0;
    static constexpr int answerCancel = 1;
    // The caption of a box that is given none (the procedures' boxes have it too).
    static inline const QString& infoCaption = ProcedureHost::infoCaption;

    virtual ~UserDialogs() = default;
    // Modal box with OK (and Cancel when asked). Answers 0 for OK; 1 for Cancel, Esc or the
    // close box.
    virtual int showMessage(const QString& text, const QString& caption, bool withCancel) = 0;
    // The chosen file's full path, or nothing when the dialog was cancelled.
    virtual std::optional<QString> chooseFile(const FileDialogRequest& request) = 0;
    // The session is ending and nobody is there to answer: a box or dialog that is open
    // closes as if cancelled, and none is shown from then on; a message goes to the log
    // instead and is answered with Cancel, a file dialog with nothing.
    virtual void endSession() = 0;
};

// The real boxes and dialogs of the desktop.
class WidgetDialogs : public UserDialogs
{
public:
    explicit WidgetDialogs(QWidget* owner = nullptr) : m_owner(owner) {}
    // Boxes stay above their owner, which matters when the window is kept on top of all
    // others: a modal box hidden behind it would look like a hang.
    void setOwner(QWidget* owner) { m_owner = owner; }
    int showMessage(const QString& text, const QString& caption, bool withCancel) override;
    std::optional<QString> chooseFile(const FileDialogRequest& request) override;
    void endSession() override;

private:
    // Runs a box or dialog where endSession can close it; answers its result.
    int runOpen(QDialog* dialog);

    QWidget* m_owner;
    bool m_sessionEnding = false;
    std::vector<QPointer<QDialog>> m_open; // shown now, the innermost last
};

// Where a message goes when no one is there to read a box: standard error, and the system
// log where there is one.
void logWithoutWindow(const QString& text);
