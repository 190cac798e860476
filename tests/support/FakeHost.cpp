/*
 * Implements the fake host: each host call appends one line to the transcript, and separate
 * counters for sends and waits, raised on each call, select the scripted failures, wait answers
 * and after-wait actions. Sends that go out are appended to bus, waits advance the virtual
 * millisecond clock, and scene write-backs change the table. The transcript namespace builds the
 * same lines, so an expected list can be compared with the recorded one.
 */
#include "support/FakeHost.h"

#include "common/HexText.h"
#include "support/BusFrames.h"

namespace {

// Escapes CR and LF so that a log text with line breaks stays on one transcript line, e.g.
// "\r\nOK" becomes the six characters "\r\nOK" with literal backslashes.
QString escaped(QString text)
{
    return text.replace(QStringLiteral("\r"), QStringLiteral("\\r"))
        .replace(QStringLiteral("\n"), QStringLiteral("\\n"));
}

} // namespace

namespace transcript {

QString send(const QByteArray& hexText)
{
    // Takes hex text and renders it through the same spaced() form as a recorded send, so "FD66"
    // reads "send FD 66".
    return QStringLiteral("send ") + spaced(hexTextToBytes(hexText));
}

QString wait(int milliseconds)
{
    return QStringLiteral("wait %1").arg(milliseconds);
}

QString confirm(const QString& text, const QString& caption)
{
    return QStringLiteral("confirm %1 | %2").arg(escaped(text), caption);
}

QString log(const QString& text)
{
    return QStringLiteral("log ") + escaped(text);
}

QString progress(int position)
{
    return QStringLiteral("progress %1").arg(position);
}

} // namespace transcript

FakeHost::FakeHost()
{
    // Entry numbers run from 1 and entry n lives at index n − 1, the mapping setEntry, entry and
    // setSceneChoices also use.
    for (int number = 1; number <= int(table.size()); ++number)
        table[std::size_t(number - 1)] = {number, 0, 0, {}};
}

void FakeHost::setEntry(int number, int relay, int function, const QString& data)
{
    table[std::size_t(number - 1)] = {number, relay, function, data};
}

void FakeHost::failSend(int n, SendResult::Status status, const QString& failure)
{
    m_failedSends[n] = {status, failure};
}

void FakeHost::answerWait(int n, WaitAnswer answer)
{
    m_waitAnswers[n] = answer;
}

void FakeHost::afterWait(int n, std::function<void()> action)
{
    m_afterWait[n] = std::move(action);
}

ProcedureHost::SendResult FakeHost::send(const QByteArray& bytes)
{
    // The count rises for every attempt, failed ones included, and a scripted failure is checked
    // before the port state, so it applies even when the port is closed; failed sends never reach
    // bus.
    const auto failed = m_failedSends.find(++m_sends);
    if (failed != m_failedSends.end()) {
        transcript.append(QStringLiteral("send failed ") + spaced(bytes));
        return failed->second;
    }
    if (!open) {
        transcript.append(QStringLiteral("send failed ") + spaced(bytes));
        return {SendResult::Status::PortClosed, QStringLiteral("串口未打开")};
    }
    transcript.append(QStringLiteral("send ") + spaced(bytes));
    bus += bytes;
    return {};
}

ProcedureHost::WaitAnswer FakeHost::wait(int milliseconds)
{
    const int n = ++m_waits;
    transcript.append(transcript::wait(milliseconds));
    const auto scripted = m_waitAnswers.find(n);
    // A wait with no scripted answer answers GoOn.
    const WaitAnswer answer = scripted == m_waitAnswers.end() ? WaitAnswer::GoOn : scripted->second;
    // Only an abandoned wait leaves the clock alone, e.g. wait(20) answered Abandon keeps now
    // unchanged.
    if (answer != WaitAnswer::Abandon)
        now += milliseconds;
    // The action runs after the time has passed but before the answer returns, so the procedure
    // sees its edit when it resumes.
    if (const auto action = m_afterWait.find(n); action != m_afterWait.end())
        action->second();
    return answer;
}

bool FakeHost::confirm(const QString& text, const QString& caption)
{
    transcript.append(transcript::confirm(text, caption));
    // An empty queue answers yes.
    if (confirmAnswers.empty())
        return true;
    const bool answer = confirmAnswers.front();
    confirmAnswers.pop_front();
    return answer;
}

void FakeHost::showMessage(const QString& text, const QString& caption, Buttons buttons)
{
    transcript.append(
        QStringLiteral("message %1 | %2 | %3")
            .arg(escaped(text), caption,
                 buttons == Buttons::Ok ? QStringLiteral("ok") : QStringLiteral("okcancel")));
}

void FakeHost::setProgress(int position)
{
    transcript.append(transcript::progress(position));
}

void FakeHost::appendLog(const QString& text)
{
    transcript.append(transcript::log(text));
}

encoding::EntryValues FakeHost::entry(int number)
{
    return table[std::size_t(number - 1)];
}

void FakeHost::setSceneChoices(int number, int relayIndex, int functionIndex)
{
    transcript.append(
        QStringLiteral("scene %1 %2 %3").arg(number).arg(relayIndex).arg(functionIndex));
    encoding::EntryValues& values = table[std::size_t(number - 1)];
    // A negative index leaves that field as it was, e.g. "scene 5 17 -1" changes only the relay;
    // the call is recorded even when both are negative.
    if (relayIndex >= 0)
        values.relayIndex = relayIndex;
    if (functionIndex >= 0)
        values.functionIndex = functionIndex;
}
