#pragma once

#include "protocol/ProcedureHost.h"

#include <QStringList>

#include <array>
#include <deque>
#include <functional>
#include <map>

// A procedure host in virtual time: every send, wait, box, progress value, log line and
// scene write-back is recorded as one line of a transcript, in order, and nothing really
// waits. Sends and waits can be scripted to fail or to be interrupted at a given count.
class FakeHost : public ProcedureHost
{
public:
    FakeHost();

    bool portOpen() const override { return open; }
    SendResult send(const QByteArray& bytes) override;
    WaitAnswer wait(int milliseconds) override;
    bool confirm(const QString& text, const QString& caption) override;
    void showMessage(const QString& text, const QString& caption, Buttons buttons) override;
    void setProgress(int position) override;
    void appendLog(const QString& text) override;
    encoding::EntryValues entry(int number) override;
    void setSceneChoices(int number, int relayIndex, int functionIndex) override;

    // Sets an entry as the table would hold it.
    void setEntry(int number, int relay, int function, const QString& data);

    // The n-th send (1-based) does not go out.
    void failSend(int n, SendResult::Status status, const QString& failure);
    // The n-th wait (1-based) answers as given; the time still passes unless abandoned.
    void answerWait(int n, WaitAnswer answer);
    // Runs after the n-th wait, e.g. to edit the table while a procedure waits.
    void afterWait(int n, std::function<void()> action);

    // "send FD 66 …", "wait 20", "confirm 确认写入 | 信息：", "message … | … | ok",
    // "progress 2", "log \r\n发送完成！\r\n" (line breaks written as \r \n), "scene 5 17 -1".
    QStringList transcript;
    // Everything that went out, in order.
    QByteArray bus;
    // Virtual milliseconds waited.
    qint64 now = 0;

    bool open = true;
    std::deque<bool> confirmAnswers; // unscripted questions are answered OK
    std::array<encoding::EntryValues, 123> table;

private:
    int m_sends = 0;
    int m_waits = 0;
    std::map<int, SendResult> m_failedSends;
    std::map<int, WaitAnswer> m_waitAnswers;
    std::map<int, std::function<void()>> m_afterWait;
};

// Lines for the transcript, so that expected transcripts read like the recorded ones.
namespace transcript {
QString send(const QByteArray& hexText);
QString wait(int milliseconds);
QString confirm(const QString& text, const QString& caption = QStringLiteral("信息："));
QString log(const QString& text);
QString progress(int position);
} // namespace transcript
