#pragma once

#include "protocol/ProcedureHost.h"

#include <QByteArray>
#include <QString>

#include <functional>

// The waits that pace the procedures, in milliseconds. The modules answer nothing, so the
// tool gives them fixed time to take each frame before the next one comes.
namespace waits {

// After every frame, one millisecond per hex character of the frame.
constexpr int afterFrame(qsizetype hexCharacters)
{
    return int(hexCharacters);
}

// The four commands: before the frame, and after it.
constexpr int beforeCommandFrame = 100;
constexpr int afterCommandFrame = 100;

// Erasing an area: before the erase frame, and after it, before "完成擦除" is shown.
constexpr int beforeEraseFrame = 20;
constexpr int afterEraseFrame = 100;

// A page write. The feedback area needs less time to open than the control areas.
constexpr int beforeLearningStart = 20;
constexpr int afterLearningStart = 200;
constexpr int afterAreaStart(int area)
{
    return area == 3 ? 100 : 200;
}
constexpr int afterEntryFrame = 150;
constexpr int beforeAreaEnd = 200;
constexpr int beforeAreaEndCancelled = 20;
constexpr int afterAreaEnd = 200;
constexpr int afterLearningEnd = 100;

// The test send: before the test bytes go out.
constexpr int beforeTestSend = 50;

} // namespace waits

// The procedures that put frames on the bus: the management commands, the erases, the page
// writes and the test send. Each runs to its end on the calling thread against a host, which
// sends, waits, asks and shows. No procedure claims success for a frame that did not go out:
// a frame that is not written ends the procedure at once with a line in the log saying which.
class BusProcedures
{
public:
    enum class Outcome {
        Done,
        Declined,    // the technician answered Cancel; nothing unfinished is left on the modules
        Rejected,    // a data text was refused before anything was sent
        Failed,      // a frame was not written; the log says which and why
        Interrupted, // stopped on request; a learning session still open was closed first
        Abandoned,   // stopped at once by the host (the window closing)
    };

    explicit BusProcedures(ProcedureHost& host) : m_host(host) {}

    // The management commands, each to every module (or panel) on the bus at once. The mode
    // and address commands read their selector once the command is confirmed and its first
    // wait is over: the mode selector's index (anything but 0..2 sends nothing), the address
    // selector's text ("00".."FE", empty when nothing is selected).
    Outcome enterNetworkConfigMode();
    Outcome generateSwitchPanel();
    Outcome setContactMode(const std::function<int()>& selectedMode);
    Outcome setPanelAddress(const std::function<QString()>& selectedAddress);
    Outcome eraseLearningArea(int area);
    Outcome writeLearningPage(int area);
    // Sends the typed text (blanks removed) as bytes and echoes it, as typed, to the log.
    Outcome sendTestText(const QString& typedText);

    // Shows why a data text is refused, with the text as typed; true when it is acceptable.
    bool checkDataText(const QString& typedText);

    // Entry frames sent by the last page write.
    int entriesSent() const { return m_entriesSent; }
    // The entry whose data text stopped the last page write (Outcome::Rejected); 0 otherwise.
    int rejectedEntry() const { return m_rejectedEntry; }
    // After Outcome::Failed: which frame was not written, and why, as the log says it.
    QString failureLine() const;

    // The management commands, as the failure lines and confirmations know them.
    enum class Command { NetworkConfig, SwitchPanel, ContactMode, PanelAddress };

private:
    // The frame a command sends, built when it is sent. Empty sends nothing, but the waits are
    // still taken.
    using FrameSource = std::function<QByteArray()>;
    Outcome runCommand(Command command, const FrameSource& frame);

    // What a send or wait answered, as far as the procedure is concerned.
    enum class Step { GoOn, Interrupt, Stop };

    // Sends a frame and takes the wait after it; `what` names the frame in a failure line.
    Step sendHexText(const QByteArray& hexText, const QString& what);
    Step wait(int milliseconds);
    // The area end and learning end frames with their waits, which every page write that
    // opened a session sends; an interrupt no longer stops them.
    Step closeLearningSession(int area, int waitBefore);
    void reportNotWritten(const QString& what, const QString& failure);
    // Abandoned, or Failed when a frame was not written.
    Outcome stopped() const;
    // An open session stopped before its end: closed properly on an interrupt.
    Outcome endSessionEarly(Step step, int area, int waitBeforeClosing);

    ProcedureHost& m_host;
    QString m_failure; // the last frame that was not written, and why
    bool m_closing = false;
    int m_entriesSent = 0;
    int m_rejectedEntry = 0;
};
