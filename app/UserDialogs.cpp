/*
 * Runs message boxes and file dialogs modally, recording each open dialog in m_open for the length
 * of its exec. endSession sets m_sessionEnding and rejects every recorded dialog, innermost first,
 * so each pending runOpen returns and its caller gets a cancel or no file. After that, requests
 * show nothing: messages go to logWithoutWindow.
 */
#include "app/UserDialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <syslog.h>
#endif

int WidgetDialogs::showMessage(const QString& text, const QString& caption, bool withCancel)
{
    // Once the session is ending, no box is shown; the text is only logged and the answer is
    // cancel.
    if (m_sessionEnding) {
        logWithoutWindow(text);
        return answerCancel;
    }
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The QPointer becomes null if the box is deleted during exec, and deleting null does nothing.
    QPointer<QMessageBox> box = new QMessageBox(
        QMessageBox::NoIcon, caption, shown,
        withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok, m_owner);
    box->setWindowModality(Qt::ApplicationModal);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(withCancel ? QMessageBox::Cancel : QMessageBox::Ok);
    const int result = runOpen(box);
    delete box;
    // Even an OK becomes cancel if the session started ending while the box was open.
    return result == QMessageBox::Ok && !m_sessionEnding ? answerOk : answerCancel;
}

std::optional<QString> WidgetDialogs::chooseFile(const FileDialogRequest& request)
{
    if (m_sessionEnding)
        return std::nullopt;
    QFileDialog dialog(m_owner);
    dialog.setNameFilter(request.filter);
    dialog.setDefaultSuffix(request.defaultSuffix);
    if (request.kind == FileDialogRequest::Kind::Open) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Asks before overwriting an existing file.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    }
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    // A dialog closed by endSession gives no file, as does an accept that came after the session
    // began ending.
    if (runOpen(&dialog) != QDialog::Accepted || m_sessionEnding ||
        dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

int WidgetDialogs::runOpen(QDialog* dialog)
{
    // Pushed before exec and popped after, so nested dialogs form a stack with the innermost last.
    m_open.emplace_back(dialog);
    const int result = dialog->exec();
    m_open.pop_back();
    return result;
}

void WidgetDialogs::endSession()
{
    m_sessionEnding = true;
    // From the innermost dialog out, so each exec unwinds in the order it was entered.
    for (auto open = m_open.rbegin(); open != m_open.rend(); ++open) {
        QDialog* dialog = *open;
        // Entries that are null are skipped.
        if (!dialog)
            continue;
        // What nobody answered is kept in the log.
        if (const auto* box = qobject_cast<const QMessageBox*>(dialog))
            logWithoutWindow(box->text() + QStringLiteral("（提示框无人回答，已关闭）"));
        dialog->reject();
    }
}

void logWithoutWindow(const QString& text)
{
    QString line = text;
    // Each line break becomes one space, so the message fits on one log line.
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QByteArray name = QCoreApplication::applicationName().toLocal8Bit();
    std::fprintf(stderr, "%s: %s\n", name.constData(), line.toLocal8Bit().constData());
    std::fflush(stderr);
#ifdef Q_OS_UNIX
    // Kept static because openlog keeps the pointer rather than a copy of the name.
    static const QByteArray ident = name; // openlog keeps the pointer
    static const bool opened = (::openlog(ident.constData(), LOG_PID, LOG_USER), true);
    Q_UNUSED(opened);
    ::syslog(LOG_WARNING, "%s", line.toUtf8().constData());
#endif
}
