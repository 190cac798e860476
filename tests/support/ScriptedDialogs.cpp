/*
 * Records each box and file request, then answers from the scripted queues, falling back to
 * defaults so that an unscripted test does not block.
 */
#include "support/ScriptedDialogs.h"

int ScriptedDialogs::showMessage(const QString& text, const QString& caption, bool withCancel)
{
    shown.push_back({text, caption, withCancel, sessionEnded});
    // After endSession a box is recorded but answered Cancel, without onShow and without using a
    // scripted answer.
    if (sessionEnded)
        return answerCancel;
    if (onShow)
        onShow(shown.back());
    if (m_answers.empty())
        return defaultAnswer;
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

std::optional<QString> ScriptedDialogs::chooseFile(const FileDialogRequest& request)
{
    fileRequests.push_back(request);
    // After the session ends, or with no script left, no file is chosen; a scripted nullopt still
    // uses up its place.
    if (sessionEnded || m_files.empty())
        return std::nullopt;
    // Taken apart, so that the compiler can follow the optional's state.
    const bool chosen = m_files.front().has_value();
    const QString file = m_files.front().value_or(QString());
    m_files.pop_front();
    if (!chosen)
        return std::nullopt;
    return file;
}
