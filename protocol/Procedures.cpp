#include "protocol/Procedures.h"

#include "common/HexText.h"
#include "common/LearningAreas.h"
#include "protocol/EntryEncoding.h"
#include "protocol/Frames.h"

#include <vector>

namespace {

const QString& infoCaption = ProcedureHost::infoCaption;
const QString writeDone = QStringLiteral("\r\n发送完成！\r\n");
const QString writeCancelled = QStringLiteral("\r\n取消学习！\r\n");

// Names of the frames for the line that says which one did not go out.
QString entryFrameName(int entry)
{
    return QStringLiteral("第%1条学习指令").arg(entry);
}

struct CommandTexts
{
    const QString& confirmation;
    QString frameName;
};

CommandTexts textsOf(BusProcedures::Command command)
{
    switch (command) {
    case BusProcedures::Command::NetworkConfig:
        return {frames::networkConfigConfirmation, QStringLiteral("配网指令")};
    case BusProcedures::Command::SwitchPanel:
        return {frames::switchPanelConfirmation, QStringLiteral("生成面板指令")};
    case BusProcedures::Command::ContactMode:
        return {frames::modeConfirmation, QStringLiteral("设置模式指令")};
    case BusProcedures::Command::PanelAddress:
        return {frames::addressConfirmation, QStringLiteral("设置地址指令")};
    }
    Q_UNREACHABLE();
}

} // namespace

BusProcedures::Step BusProcedures::wait(int milliseconds)
{
    switch (m_host.wait(milliseconds)) {
    case ProcedureHost::WaitAnswer::GoOn:
        return Step::GoOn;
    case ProcedureHost::WaitAnswer::Interrupt:
        // Closing a session is not interrupted: the modules must leave learning mode.
        return m_closing ? Step::GoOn : Step::Interrupt;
    case ProcedureHost::WaitAnswer::Abandon:
        return Step::Stop;
    }
    return Step::Stop;
}

BusProcedures::Step BusProcedures::sendHexText(const QByteArray& hexText, const QString& what)
{
    const ProcedureHost::SendResult sent = m_host.send(hexTextToBytes(hexText));
    if (!sent.written()) {
        reportNotWritten(what, sent.failure);
        return Step::Stop;
    }
    return wait(waits::afterFrame(hexText.size()));
}

void BusProcedures::reportNotWritten(const QString& what, const QString& failure)
{
    // The bar goes back to 0: what is left of it would look like a write still going on.
    m_host.setProgress(0);
    m_failure = failure.isEmpty() ? what + QStringLiteral("未写入")
                                  : QStringLiteral("%1未写入（%2）").arg(what, failure);
    m_host.appendLog(QStringLiteral("\r\n") + failureLine() + QStringLiteral("\r\n"));
}

QString BusProcedures::failureLine() const
{
    return QStringLiteral("发送失败：%1，操作中止！").arg(m_failure);
}

bool BusProcedures::checkDataText(const QString& typedText)
{
    const QString problem = encoding::dataTextProblem(typedText);
    if (problem.isEmpty())
        return true;
    m_host.showMessage(problem, infoCaption, ProcedureHost::Buttons::OkCancel);
    return false;
}

BusProcedures::Outcome BusProcedures::runCommand(Command command, const FrameSource& frame)
{
    m_failure.clear();
    const CommandTexts texts = textsOf(command);
    if (!m_host.confirm(texts.confirmation, infoCaption))
        return Outcome::Declined;
    if (const Step step = wait(waits::beforeCommandFrame); step != Step::GoOn)
        return step == Step::Interrupt ? Outcome::Interrupted : Outcome::Abandoned;
    // The selector is read now, after the confirmation and the wait.
    // Once the frame is out, the command is finished even if the technician asked to stop.
    const QByteArray hexText = frame();
    if (!hexText.isEmpty() && sendHexText(hexText, texts.frameName) == Step::Stop)
        return stopped();
    // Also when nothing was sent: the modules are given the same time either way.
    if (wait(waits::afterCommandFrame) == Step::Stop)
        return Outcome::Abandoned;
    return Outcome::Done;
}

BusProcedures::Outcome BusProcedures::enterNetworkConfigMode()
{
    return runCommand(Command::NetworkConfig, [] { return frames::networkConfig; });
}

BusProcedures::Outcome BusProcedures::generateSwitchPanel()
{
    return runCommand(Command::SwitchPanel, [] { return frames::switchPanel; });
}

BusProcedures::Outcome BusProcedures::setContactMode(const std::function<int()>& selectedMode)
{
    return runCommand(Command::ContactMode, [&] { return frames::mode(selectedMode()); });
}

BusProcedures::Outcome BusProcedures::setPanelAddress(
    const std::function<QString()>& selectedAddress)
{
    return runCommand(Command::PanelAddress, [&] { return frames::address(selectedAddress()); });
}

BusProcedures::Outcome BusProcedures::eraseLearningArea(int area)
{
    m_failure.clear();
    if (!m_host.confirm(frames::eraseConfirmation, frames::eraseConfirmation))
        return Outcome::Declined;
    if (const Step step = wait(waits::beforeEraseFrame); step != Step::GoOn)
        return step == Step::Interrupt ? Outcome::Interrupted : Outcome::Abandoned;
    m_host.setProgress(50);
    // Once the erase frame is out, the erase is finished and announced even when the
    // technician asked to stop meanwhile.
    if (sendHexText(frames::erase(area), QStringLiteral("擦除指令")) == Step::Stop)
        return stopped();
    m_host.setProgress(100);
    if (wait(waits::afterEraseFrame) == Step::Stop)
        return Outcome::Abandoned;
    m_host.showMessage(frames::eraseDone, frames::eraseDone, ProcedureHost::Buttons::Ok);
    m_host.setProgress(0);
    return Outcome::Done;
}

BusProcedures::Step BusProcedures::closeLearningSession(int area, int waitBefore)
{
    m_closing = true;
    Step step = wait(waitBefore);
    if (step == Step::GoOn)
        step = sendHexText(frames::areaEnd(area), QStringLiteral("区域结束帧"));
    if (step == Step::GoOn)
        step = wait(waits::afterAreaEnd);
    if (step == Step::GoOn)
        step = sendHexText(frames::learningEnd, QStringLiteral("学习结束帧"));
    if (step == Step::GoOn)
        step = wait(waits::afterLearningEnd);
    m_closing = false;
    return step;
}

BusProcedures::Outcome BusProcedures::stopped() const
{
    return m_failure.isEmpty() ? Outcome::Abandoned : Outcome::Failed;
}

BusProcedures::Outcome BusProcedures::endSessionEarly(Step step, int area, int waitBeforeClosing)
{
    if (step == Step::Stop)
        return stopped();
    return closeLearningSession(area, waitBeforeClosing) == Step::Stop ? stopped()
                                                                       : Outcome::Interrupted;
}

BusProcedures::Outcome BusProcedures::writeLearningPage(int area)
{
    const learning::Area& shape = learning::area(area);
    m_failure.clear();
    m_entriesSent = 0;
    m_rejectedEntry = 0;

    // Every text of the page is checked before anything is sent, and sent as it was checked:
    // an edit made during the write cannot reach the bus unchecked.
    std::vector<QString> checkedTexts;
    checkedTexts.reserve(learning::entriesPerArea);
    for (int entry = shape.firstEntry(); entry <= shape.lastEntry(); ++entry) {
        const QString text = m_host.entry(entry).dataText;
        if (!checkDataText(text)) {
            m_rejectedEntry = entry;
            return Outcome::Rejected;
        }
        checkedTexts.push_back(text);
    }

    // Stopped before the learning start frame, nothing is left open on the modules.
    Step step = wait(waits::beforeLearningStart);
    if (step != Step::GoOn)
        return step == Step::Interrupt ? Outcome::Interrupted : Outcome::Abandoned;

    // From the learning start frame on, the modules are learning: an interrupt closes the
    // session; a frame that is not written, or the host abandoning, ends at once.
    step = sendHexText(frames::learningStart, QStringLiteral("学习开始帧"));
    if (step == Step::GoOn)
        step = wait(waits::afterLearningStart);
    if (step == Step::GoOn)
        step = sendHexText(frames::areaStart(area), QStringLiteral("区域开始帧"));
    if (step == Step::GoOn)
        step = wait(waits::afterAreaStart(area));
    if (step != Step::GoOn)
        return endSessionEarly(step, area, waits::beforeAreaEndCancelled);

    if (!m_host.confirm(frames::writeConfirmation, infoCaption)) {
        if (closeLearningSession(area, waits::beforeAreaEndCancelled) == Step::Stop)
            return stopped();
        m_host.appendLog(writeCancelled);
        return Outcome::Declined;
    }

    for (int k = 1; k <= learning::entriesPerArea; ++k) {
        const int entry = shape.firstEntry() + k - 1;
        // The selectors are read as each entry is reached.
        encoding::EntryValues values = m_host.entry(entry);
        values.dataText = checkedTexts[std::size_t(k - 1)];
        const encoding::EncodedEntry encoded = encoding::encodeLearningEntry(area, values);
        if (!encoded.leftOut) {
            if (encoded.newRelayIndex >= 0 || encoded.newFunctionIndex >= 0)
                m_host.setSceneChoices(entry, encoded.newRelayIndex, encoded.newFunctionIndex);
            step = sendHexText(encoded.frame, entryFrameName(entry));
            if (step == Step::Stop)
                return stopped();
            ++m_entriesSent;
            if (step == Step::GoOn)
                step = wait(waits::afterEntryFrame);
            if (step != Step::GoOn)
                return endSessionEarly(step, area, waits::beforeAreaEnd);
        }
        m_host.setProgress(encoding::progressAfterEntry(k));
    }

    if (closeLearningSession(area, waits::beforeAreaEnd) == Step::Stop)
        return stopped();
    m_host.setProgress(100);
    m_host.setProgress(0);
    m_host.appendLog(writeDone);
    return Outcome::Done;
}

BusProcedures::Outcome BusProcedures::sendTestText(const QString& typedText)
{
    // The checked text is what is sent and echoed, whatever is typed during the wait.
    m_failure.clear();
    if (!checkDataText(typedText))
        return Outcome::Rejected;
    const bool openAtStart = m_host.portOpen();
    if (const Step step = wait(waits::beforeTestSend); step != Step::GoOn)
        return step == Step::Interrupt ? Outcome::Interrupted : Outcome::Abandoned;
    const QByteArray hexText = encoding::stripSpaces(typedText).toLatin1();
    const ProcedureHost::SendResult sent = m_host.send(hexTextToBytes(hexText));
    if (sent.written()) {
        if (wait(waits::afterFrame(hexText.size())) == Step::Stop)
            return Outcome::Abandoned;
    } else if (openAtStart || sent.status != ProcedureHost::SendResult::Status::PortClosed) {
        // The port was lost or the write failed: the text did not go out, so it is not echoed
        // as if it had. With the port closed before the click, the echo shows what was typed.
        reportNotWritten(QStringLiteral("测试数据"), sent.failure);
        return Outcome::Failed;
    }
    m_host.appendLog(typedText + QStringLiteral("\r\n"));
    return sent.written() ? Outcome::Done : Outcome::Failed;
}
