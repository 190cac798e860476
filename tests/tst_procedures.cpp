// The bus procedures against a host in virtual time: every frame, wait, box, progress value
// and log line in order, what a failed frame leaves behind, and how a stop request ends them.
#include "protocol/Procedures.h"
#include "support/BusFrames.h"
#include "support/FakeHost.h"

#include <QtTest>

using namespace transcript;
using Outcome = BusProcedures::Outcome;
using Status = ProcedureHost::SendResult::Status;
using WaitAnswer = ProcedureHost::WaitAnswer;

namespace {

// Runs BusProcedures against a FakeHost and compares the host's transcript, line for line, with
// expected lists built here from frames, waits, boxes, progress values and log lines. The page
// write's expected shape comes from opening, the confirmation box, the per-entry loop in
// confirmedWrite, then closing. Rows set the host up before each run: table entries through fill,
// confirmation answers, a send that fails, or a wait answered with Interrupt or Abandon. Each slot
// with a _data partner is data driven, and QFETCH reads the columns named there.
const QString notHexMessage = QStringLiteral("请检查输入的数据是否为十六进制\r\n");
const QString tooLongMessage = QStringLiteral("请检查数据长度\r\n");
const QString fullWidthBlank = QStringLiteral("\u3000");
const QString writeDone = QStringLiteral("\r\n发送完成！\r\n");
const QString writeCancelled = QStringLiteral("\r\n取消学习！\r\n");

// Progress after the k-th entry of a page (k x 2.4391, cut toward zero), k = 1..41.
const int progressAfter[41] = {2,  4,  7,  9,  12, 14, 17, 19, 21, 24, 26, 29, 31, 34,
                               36, 39, 41, 43, 46, 48, 51, 53, 56, 58, 60, 63, 65, 68,
                               70, 73, 75, 78, 80, 82, 85, 87, 90, 92, 95, 97, 100};

// Cycles through the sixteen hex digits, so digits(18) is "0123456789ABCDEF01". digits(98) is the
// longest text accepted, and 99 characters is rejected as too long.
QString digits(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += QChar(u"0123456789ABCDEF"[i % 16]);
    return text;
}

// The expected box line. Real CRLF pairs become the four characters \r\n, so each box stays on one
// transcript line even when the text ends in a line break.
QString message(const QString& text)
{
    return QStringLiteral("message %1 | 信息： | okcancel")
        .arg(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n")));
}

// A failure is recorded as a log line, so it goes through log() like the done and cancel lines.
QString failureLine(const QString& what)
{
    return log(QStringLiteral("\r\n发送失败：%1，操作中止！\r\n").arg(what));
}

// One table row as fill hands it to the host. The entry number counts from 1, and -1 on either
// selector means nothing is selected.
struct EntrySetting
{
    int entry;
    int relay;
    int function;
    QString data;
};
using EntrySettings = QList<EntrySetting>;

// An entry as a confirmed write sends it: its frame, and the scene write-back before it.
struct SentEntry
{
    int entry;
    QByteArray frame;
    QString scene; // "scene n relay function", empty when the choices already agree
};
using SentEntries = QList<SentEntry>;

// Writes each setting into the host's table before the procedure runs. A later setting for the
// same entry overwrites an earlier one.
void fill(FakeHost& host, const EntrySettings& settings)
{
    for (const EntrySetting& s : settings)
        host.setEntry(s.entry, s.relay, s.function, s.data);
}

// A frame is followed by one millisecond per hex character.
QStringList sent(const QByteArray& hexText)
{
    // For example, "FDDF1D01010101" has 14 characters and is followed by wait(14).
    return {send(hexText), wait(int(hexText.size()))};
}

// Comes before the confirmation box. The pause after the area start frame is 100 ms for area 3 and
// 200 ms for areas 1 and 2.
QStringList opening(int area)
{
    return QStringList{wait(20)} + sent(busframes::learningStart) + QStringList{wait(200)} +
           sent(busframes::areaStart[area]) + QStringList{wait(area == 3 ? 100 : 200)};
}

// waitBefore is 200 after the entry loop and 20 when closing without entries, whether cancelled or
// interrupted during the opening frames.
QStringList closing(int area, int waitBefore)
{
    return QStringList{wait(waitBefore)} + sent(busframes::areaEnd[area]) + QStringList{wait(200)} +
           sent(busframes::learningEnd) + QStringList{wait(100)};
}

// The expected transcript of a write answered yes, with entries listing only the frames that go
// out.
QStringList confirmedWrite(int area, const SentEntries& entries)
{
    QStringList lines = opening(area);
    lines << confirm(QStringLiteral("确认写入"));
    // The area's first entry number: area 1 gives 1, area 2 gives 42 and area 3 gives 83. With k =
    // 41 in area 3 the entry is 123.
    const int first = (area - 1) * 41 + 1;
    for (int k = 1; k <= 41; ++k) {
        for (const SentEntry& e : entries) {
            // Every entry is scanned for each position, so entries may be listed in any order. An
            // entry outside the area never matches.
            if (e.entry != first + k - 1)
                continue;
            // The scene write-back is recorded just before its entry's frame.
            if (!e.scene.isEmpty())
                lines << e.scene;
            lines << sent(e.frame) << wait(150);
        }
        // A progress value is recorded for every position, sent or not. A page with nothing to
        // send still records all 41 values.
        lines << progress(progressAfter[k - 1]);
    }
    // progress(100) appears twice: once at k = 41 and again after the closing frames.
    lines << closing(area, 200) << progress(100) << progress(0) << log(writeDone);
    return lines;
}

// Declining still opens and closes the session. Only the 20 ms lead-in to closing and the cancel
// log line follow the box, with no progress values.
QStringList cancelledWrite(int area)
{
    return opening(area) + QStringList{confirm(QStringLiteral("确认写入"))} + closing(area, 20) +
           QStringList{log(writeCancelled)};
}

// Four entries of area 1, each sent as its own frame.
const EntrySettings fourEntries = {{1, 1, 1, QStringLiteral("01")},
                                   {2, 2, 1, QStringLiteral("02")},
                                   {3, 3, 1, QStringLiteral("03")},
                                   {4, 4, 1, QStringLiteral("04")}};
// The frames that fourEntries produce, in entry order. They serve both as bus bytes and as
// expected send lines.
const QByteArrayList fourFrames = {"FDDF1D01010101", "FDDF1D02010202", "FDDF1D03010303",
                                   "FDDF1D04010404"};

// One procedure of each kind, by name: "page" (area 1), "erase" (area 1), "command"
// (network setup), "test" (the test send of FD DF).
Outcome runNamed(const QString& procedure, FakeHost& host)
{
    // A fresh BusProcedures on the caller's host, so the transcript and bus stay readable after
    // the call.
    BusProcedures procedures(host);
    if (procedure == QLatin1String("page"))
        return procedures.writeLearningPage(1);
    if (procedure == QLatin1String("erase"))
        return procedures.eraseLearningArea(1);
    if (procedure == QLatin1String("command"))
        return procedures.enterNetworkConfigMode();
    // Any name not matched above runs the test send.
    return procedures.sendTestText(QStringLiteral("FD DF"));
}

// A management command by name ("netconfig", "panel", "mode", "address"), with the selector
// value the mode and address commands read; *readAt is where in the transcript it was read.
Outcome runCommandNamed(const QString& command, int mode, const QString& address,
                        FakeHost& host, qsizetype* readAt = nullptr)
{
    // Only the mode and address commands call a selector reader, so readAt stays untouched for the
    // other two.
    BusProcedures procedures(host);
    // Records the transcript length at the moment the procedure asks for the selector. This shows
    // which lines came before the read.
    const auto noteRead = [&] {
        if (readAt)
            *readAt = host.transcript.size();
    };
    if (command == QLatin1String("netconfig"))
        return procedures.enterNetworkConfigMode();
    if (command == QLatin1String("panel"))
        return procedures.generateSwitchPanel();
    if (command == QLatin1String("mode"))
        return procedures.setContactMode([&] {
            noteRead();
            return mode;
        });
    return procedures.setPanelAddress([&] {
        noteRead();
        return address;
    });
}

} // namespace

// Needed so these types can be QTest columns and be read back with QFETCH.
Q_DECLARE_METATYPE(EntrySettings)
Q_DECLARE_METATYPE(SentEntries)
Q_DECLARE_METATYPE(Outcome)

class ProceduresTest : public QObject
{
    Q_OBJECT
private slots:
    // Each x_data slot adds columns and rows, and Qt Test then runs x once per row.
    void commands_data();
    void commands();
    void erase_data();
    void erase();
    void pageWrite_data();
    void pageWrite();
    void cancelledPageWrite_data();
    void cancelledPageWrite();
    void rejectedTextStopsThePageWrite_data();
    void rejectedTextStopsThePageWrite();
    void editsDuringTheWriteAreNotSentUnchecked();
    void frameNotWrittenEndsTheProcedure_data();
    void frameNotWrittenEndsTheProcedure();
    void interruptClosesAnOpenSession_data();
    void interruptClosesAnOpenSession();
    void abandonedProcedureDoesNothingMore_data();
    void abandonedProcedureDoesNothingMore();
    void testSend_data();
    void testSend();
};

void ProceduresTest::commands_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<int>("mode");        // the mode selector's index
    QTest::addColumn<QString>("address"); // the address selector's text
    QTest::addColumn<QByteArray>("frame"); // empty: nothing is sent, the waits are still taken
    QTest::addColumn<QString>("confirmation");

    const QString modeText = QStringLiteral("即将对总线上_所有_模块进行干接点模式设置；");
    const QString addressText = QStringLiteral("即将对总线上_所有_面板进行写地址操作；");
    QTest::newRow("network config") << "netconfig" << 0 << QString()
                                    << QByteArray("FD66666666FF00FFDF")
                                    << QStringLiteral("总线上_所有_模块将进入配网状态；");
    QTest::newRow("switch panel") << "panel" << 0 << QString() << QByteArray("FD66666666FF01FFDF")
                                  << QStringLiteral("尽量避免多次点击生成面板");
    QTest::newRow("mode 复位开关")
        << "mode" << 0 << QString() << QByteArray("FD66666667AAC9C0DF") << modeText;
    QTest::newRow("mode 船型开关")
        << "mode" << 1 << QString() << QByteArray("FD66666667AAC9C1DF") << modeText;
    QTest::newRow("mode 传感器")
        << "mode" << 2 << QString() << QByteArray("FD66666667AAC9C2DF") << modeText;
    // An index of -1 or past the three modes sends no frame, yet both 100 ms waits are still
    // recorded.
    QTest::newRow("no mode selected") << "mode" << -1 << QString() << QByteArray() << modeText;
    QTest::newRow("mode beyond the list") << "mode" << 3 << QString() << QByteArray() << modeText;
    QTest::newRow("address 00") << "address" << 0 << QStringLiteral("00")
                                << QByteArray("FD66666688DDFF00CF") << addressText;
    QTest::newRow("address 5A") << "address" << 0 << QStringLiteral("5A")
                                << QByteArray("FD66666688DDFF5ACF") << addressText;
    QTest::newRow("address FE") << "address" << 0 << QStringLiteral("FE")
                                << QByteArray("FD66666688DDFFFECF") << addressText;
    // An empty address text drops that byte, so the frame is shorter than the others.
    QTest::newRow("no address selected: eight bytes")
        << "address" << 0 << QString() << QByteArray("FD66666688DDFFCF") << addressText;
}

void ProceduresTest::commands()
{
    QFETCH(QString, command);
    QFETCH(int, mode);
    QFETCH(QString, address);
    QFETCH(QByteArray, frame);
    QFETCH(QString, confirmation);

    // The selector is read after the confirmation and the first wait.
    FakeHost host;
    // Kept at -1 for commands that read no selector. It is checked only for mode and address.
    qsizetype readAt = -1;
    QCOMPARE(runCommandNamed(command, mode, address, host, &readAt), Outcome::Done);
    QStringList expected{confirm(confirmation), wait(100)};
    // Equal to 2 means the selector was read after the confirmation line and the first 100 ms
    // wait, not before the box.
    if (command == QLatin1String("mode") || command == QLatin1String("address"))
        QCOMPARE(readAt, expected.size());
    if (!frame.isEmpty())
        expected << sent(frame);
    // The closing 100 ms wait is taken whether or not a frame went out.
    expected << wait(100);
    QCOMPARE(host.transcript, expected);

    FakeHost declined;
    // The first confirmation is answered no.
    declined.confirmAnswers = {false};
    QCOMPARE(runCommandNamed(command, mode, address, declined), Outcome::Declined);
    // A declined command shows its box and then does nothing: no wait, no frame.
    QCOMPARE(declined.transcript, QStringList{confirm(confirmation)});
}

void ProceduresTest::erase_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<QByteArray>("frame");
    QTest::newRow("area 1") << 1 << QByteArray("FD66666666AABBF1DF");
    QTest::newRow("area 2") << 2 << QByteArray("FD66666666AABBF2DF");
    QTest::newRow("feedback area") << 3 << QByteArray("FD66666666AABBF3DF");
}

void ProceduresTest::erase()
{
    QFETCH(int, area);
    QFETCH(QByteArray, frame);

    FakeHost host;
    QCOMPARE(BusProcedures(host).eraseLearningArea(area), Outcome::Done);
    const QString confirmText = QStringLiteral("确认擦除");
    // Progress goes to 50 before the frame and to 100 after it. The completion box comes after the
    // 100 ms wait, and the bar returns to 0 last.
    QCOMPARE(host.transcript, QStringList{confirm(confirmText, confirmText)}
                                  << wait(20) << progress(50) << sent(frame) << progress(100)
                                  << wait(100) << QStringLiteral("message 完成擦除 | 完成擦除 | ok")
                                  << progress(0));

    FakeHost declined;
    declined.confirmAnswers = {false};
    QCOMPARE(BusProcedures(declined).eraseLearningArea(area), Outcome::Declined);
    // Declining the erase ends at the box, with no wait or progress.
    QCOMPARE(declined.transcript, QStringList{confirm(confirmText, confirmText)});
}

void ProceduresTest::pageWrite_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<EntrySettings>("entries");
    QTest::addColumn<SentEntries>("sentEntries");

    const QString sceneData = QStringLiteral("01 00 FF 01 00 00 00 00 7E");
    // Entries 7 (relay 0 even with function 4), 8 (empty text), 9 (no relay) and 10 (no function)
    // are left out. Entry 2's blank-only text and entry 20's 98 digits still go out. In the scene
    // lines, -1 marks the selector that already held its scene value.
    QTest::newRow("area 1: every kind, blanks, odd digits, scene from either selector")
        << 1
        << EntrySettings{{1, 1, 0, QStringLiteral("01 02")},
                         {2, 2, 1, QStringLiteral("  ")},
                         {3, 10, 2, QStringLiteral("AB")},
                         {4, 16, 3, "0A" + fullWidthBlank + "1B"},
                         {5, 3, 4, sceneData},
                         {6, 17, 1, QStringLiteral("ABC")},
                         {7, 0, 4, QStringLiteral("11")},
                         {8, 1, 1, QString()},
                         {9, -1, 1, QStringLiteral("22")},
                         {10, 1, -1, QStringLiteral("33")},
                         {20, 4, 1, digits(98)},
                         {41, 16, 3, QStringLiteral("55")}}
        << SentEntries{{1, "FDDF1D0100010102", {}},
                       {2, "FDDF1D020102", {}},
                       {3, "FDDF2D0AFF03AB", {}},
                       {4, "FDDF3D10FF040A1B", {}},
                       {5, "FDDF4DFFFF050100FF01000000007E", QStringLiteral("scene 5 17 -1")},
                       {6, "FDDF4DFFFF06ABC", QStringLiteral("scene 6 -1 4")},
                       {20, "FDDF1D040114" + digits(98).toLatin1(), {}},
                       {41, "FDDF3D10FF2955", {}}};
    // Area 2 covers entries 42 to 82, so entry 82 sits at position 41.
    QTest::newRow("area 2: entry numbers run on")
        << 2
        << EntrySettings{{42, 10, 2, QStringLiteral("AB")},
                         {60, 17, 0, QStringLiteral("01 00")},
                         {82, 5, 4, QStringLiteral("7E")}}
        << SentEntries{{42, "FDDF2D0AFF2AAB", {}},
                       {60, "FDDF4DFFFF3C0100", QStringLiteral("scene 60 -1 4")},
                       {82, "FDDF4DFFFF527E", QStringLiteral("scene 82 17 -1")}};
    // Area 3 covers entries 83 to 123. Entry 100, with relay 0, is left out.
    QTest::newRow("feedback area: 100 ms after its start frame")
        << 3
        << EntrySettings{{83, 16, 1, QStringLiteral("AABB")},
                         {100, 0, 1, QStringLiteral("11")},
                         {123, 1, 0, QStringLiteral("7E 7E")}}
        << SentEntries{{83, "FDDF5D100153AABB", {}}, {123, "FDDF5D01007B7E7E", {}}};
    // Nothing is sent, but the session still opens and closes and all 41 progress values appear.
    QTest::newRow("every entry left out") << 2
                                          << EntrySettings{{42, 0, 4, QStringLiteral("11")},
                                                           {43, 3, 1, QString()},
                                                           {44, -1, 1, QStringLiteral("22")}}
                                          << SentEntries{};
}

void ProceduresTest::pageWrite()
{
    QFETCH(int, area);
    QFETCH(EntrySettings, entries);
    QFETCH(SentEntries, sentEntries);

    FakeHost host;
    fill(host, entries);
    BusProcedures procedures(host);
    QCOMPARE(procedures.writeLearningPage(area), Outcome::Done);
    QCOMPARE(host.transcript, confirmedWrite(area, sentEntries));
    // Scene write-backs are not counted separately, so this equals the number of frames sent.
    QCOMPARE(procedures.entriesSent(), sentEntries.size());
    // The write-backs stay in the table.
    for (const SentEntry& e : sentEntries) {
        if (!e.scene.isEmpty()) {
            // Table rows are indexed from 0 while entry numbers start at 1. After a write-back
            // both selectors hold 17 and 4.
            QCOMPARE(host.table[std::size_t(e.entry - 1)].relayIndex, 17);
            QCOMPARE(host.table[std::size_t(e.entry - 1)].functionIndex, 4);
        }
    }
}

void ProceduresTest::cancelledPageWrite_data()
{
    QTest::addColumn<int>("area");
    QTest::newRow("area 1") << 1;
    QTest::newRow("feedback area") << 3;
}

void ProceduresTest::cancelledPageWrite()
{
    QFETCH(int, area);
    FakeHost host;
    // area * 41 is the area's last entry, 41 or 123. Relay 17 with function 1 would need a
    // write-back if the write went ahead.
    fill(host, {{area * 41, 17, 1, QStringLiteral("01")}}); // a scene on one selector only
    host.confirmAnswers = {false};
    QCOMPARE(BusProcedures(host).writeLearningPage(area), Outcome::Declined);
    QCOMPARE(host.transcript, cancelledWrite(area));
    // Declining leaves the selector as it was, because the write-back is only done inside the
    // confirmed entry loop.
    QCOMPARE(host.table[std::size_t(area * 41 - 1)].functionIndex, 1);
}

void ProceduresTest::rejectedTextStopsThePageWrite_data()
{
    QTest::addColumn<int>("area");
    QTest::addColumn<EntrySettings>("entries");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("rejected"); // the entry the technician is taken to

    const QString tooLong = digits(98) + "G";
    const QString typed = "0A" + fullWidthBlank + "1G ";
    // Entry 3 has relay 0 and would be left out of the write, yet its text is still checked.
    // Checking stops there, so entry 30's 99 digits are never reported.
    QTest::newRow("in a disabled entry, later ones not reported")
        << 1
        << EntrySettings{{1, 17, 0, QStringLiteral("01")},
                         {3, 0, 1, QStringLiteral("1X")},
                         {30, 1, 1, digits(99)}}
        << notHexMessage + QStringLiteral("1X") << 3;
    QTest::newRow("shown as typed, blanks included")
        << 1 << EntrySettings{{2, 3, 4, QStringLiteral("01")}, {41, 1, 1, typed}}
        << notHexMessage + typed << 41;
    // This text is 99 characters and ends in G. The length is reported, not the G, and entry 70 is
    // never reached.
    QTest::newRow("too long before any character is looked at")
        << 2 << EntrySettings{{60, 0, 0, tooLong}, {70, 1, 1, QStringLiteral("ZZ")}}
        << tooLongMessage + tooLong << 60;
    QTest::newRow("tab in a feedback entry")
        << 3
        << EntrySettings{{83, 1, 1, QStringLiteral("AA")}, {100, 2, 0, QStringLiteral("AA\tBB")}}
        << notHexMessage + QStringLiteral("AA\tBB") << 100;
}

void ProceduresTest::rejectedTextStopsThePageWrite()
{
    QFETCH(int, area);
    QFETCH(EntrySettings, entries);
    QFETCH(QString, shown);
    QFETCH(int, rejected);

    FakeHost host;
    fill(host, entries);
    BusProcedures procedures(host);
    QCOMPARE(procedures.writeLearningPage(area), Outcome::Rejected);
    // Nothing sent, no wait, no progress, no log line, no selector changed.
    QCOMPARE(host.transcript, QStringList{message(shown)});
    // The entry number itself, for example 41 or 100, not a table index.
    QCOMPARE(procedures.rejectedEntry(), rejected);
}

void ProceduresTest::editsDuringTheWriteAreNotSentUnchecked()
{
    FakeHost host;
    fill(host, {{1, 1, 1, QStringLiteral("01")},
                {5, 1, 1, QStringLiteral("05")},
                {6, 1, 1, QStringLiteral("06")}});
    // While the area start frame is paced: a text made invalid, another changed, a selector
    // changed. Texts go out as they were checked; selectors are read as each entry is reached.
    host.afterWait(4, [&] {
        // Text that would be rejected if checked now. It still goes out as "05".
        host.setEntry(5, 1, 1, QStringLiteral("GG"));
        // The new text is ignored, but the new relay choice is used in entry 6's frame.
        host.setEntry(6, 2, 1, QStringLiteral("EE"));
    });
    QCOMPARE(BusProcedures(host).writeLearningPage(1), Outcome::Done);
    QCOMPARE(host.transcript, confirmedWrite(1, {{1, "FDDF1D01010101", {}},
                                                 {5, "FDDF1D01010505", {}},
                                                 {6, "FDDF1D02010606", {}}}));
}

void ProceduresTest::frameNotWrittenEndsTheProcedure_data()
{
    QTest::addColumn<QString>("procedure"); // "page", "erase", "command", "test"
    QTest::addColumn<int>("failingSend");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QByteArray>("reachedTheBus");
    QTest::addColumn<QString>("what");

    const QString lost = QStringLiteral("串口已断开");
    const QString timedOut = QStringLiteral("写入超时");
    // Send 1 is the learning start frame, so nothing reaches the bus.
    QTest::newRow("page: port lost before the first frame")
        << "page" << 1 << lost << QByteArray() << QStringLiteral("学习开始帧未写入（串口已断开）");
    QTest::newRow("page: lost on the area start frame")
        << "page" << 2 << lost << bytesOf({busframes::learningStart})
        << QStringLiteral("区域开始帧未写入（串口已断开）");
    // Sends 1 and 2 are the opening frames and 3 and 4 the first two entries, so send 5 is entry
    // 3.
    QTest::newRow("page: lost between entries")
        << "page" << 5 << lost
        << bytesOf(
               {busframes::learningStart, busframes::areaStart[1], fourFrames[0], fourFrames[1]})
        << QStringLiteral("第3条学习指令未写入（串口已断开）");
    // After the four entry frames, send 7 is the area end frame.
    QTest::newRow("page: write timed out on the area end frame")
        << "page" << 7 << timedOut
        << bytesOf({busframes::learningStart, busframes::areaStart[1], fourFrames[0], fourFrames[1],
                    fourFrames[2], fourFrames[3]})
        << QStringLiteral("区域结束帧未写入（写入超时）");
    QTest::newRow("page: lost on the learning end frame")
        << "page" << 8 << lost
        << bytesOf({busframes::learningStart, busframes::areaStart[1], fourFrames[0], fourFrames[1],
                    fourFrames[2], fourFrames[3], busframes::areaEnd[1]})
        << QStringLiteral("学习结束帧未写入（串口已断开）");
    QTest::newRow("erase") << "erase" << 1 << lost << QByteArray()
                           << QStringLiteral("擦除指令未写入（串口已断开）");
    QTest::newRow("command") << "command" << 1 << timedOut << QByteArray()
                             << QStringLiteral("配网指令未写入（写入超时）");
    QTest::newRow("test send") << "test" << 1 << lost << QByteArray()
                               << QStringLiteral("测试数据未写入（串口已断开）");
}

void ProceduresTest::frameNotWrittenEndsTheProcedure()
{
    QFETCH(QString, procedure);
    QFETCH(int, failingSend);
    QFETCH(QString, failure);
    QFETCH(QByteArray, reachedTheBus);
    QFETCH(QString, what);

    FakeHost host;
    fill(host, fourEntries);
    // The failingSend-th send attempt, counting from 1, reports the failure with the given reason.
    host.failSend(failingSend, Status::Failed, failure);
    const Outcome outcome = runNamed(procedure, host);

    QCOMPARE(outcome, Outcome::Failed);
    // Compared as spaced hex text so a mismatch prints readable bytes.
    QCOMPARE(host.bus.toHex(' '), reachedTheBus.toHex(' '));
    // The failed frame is the last thing tried: no wait, no frame, no box after it; the bar
    // goes back to 0 and the one line in the log says which frame did not go out.
    qsizetype failed = 0;
    // Finds the first "send failed" line. If there is none, failed ends at the size, after is
    // empty and the comparison below fails.
    while (failed < host.transcript.size() &&
           !host.transcript[failed].startsWith(QLatin1String("send failed")))
        ++failed;
    const QStringList after = host.transcript.mid(failed + 1);
    QCOMPARE(after, (QStringList{progress(0), failureLine(what)}));
}

void ProceduresTest::interruptClosesAnOpenSession_data()
{
    QTest::addColumn<int>("interruptedWait");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("expected");

    // Waits of the page write of fourEntries: 1 before the learning start frame, 2 after it
    // (per character), 3 its pause, 4 and 5 after the area start frame, then two per entry.
    const QStringList opened = opening(1);
    // Interrupting the very first wait sends nothing and shows no box.
    QTest::newRow("before the learning start frame: nothing to close")
        << 1 << Outcome::Interrupted << QStringList{wait(20)};
    // Wait 3 is the pause after the learning start frame. The area start frame and the box never
    // come, and closing starts with its 20 ms wait.
    QTest::newRow("while the opening frames are paced: closed at once")
        << 3 << Outcome::Interrupted
        << QStringList{wait(20)} + sent(busframes::learningStart) + QStringList{wait(200)} +
               closing(1, 20);
    // Waits 6 and 7 belong to entry 1, and 8 and 9 to entry 2.
    QStringList afterTwoEntries = opened;
    afterTwoEntries << confirm(QStringLiteral("确认写入")) << sent(fourFrames[0]) << wait(150)
                    << progress(2) << sent(fourFrames[1]) << wait(150) << closing(1, 200);
    // Interrupting wait 9, the pause after entry 2, skips that position's progress value. Closing
    // then starts with the full 200 ms wait.
    QTest::newRow("between entries: the entries stop, the session is closed")
        << 9 << Outcome::Interrupted << afterTwoEntries;
    // Five opening waits plus two per entry make 13, so wait 14 is closing's first wait.
    QStringList whileClosing = confirmedWrite(1, {{1, fourFrames[0], {}},
                                                  {2, fourFrames[1], {}},
                                                  {3, fourFrames[2], {}},
                                                  {4, fourFrames[3], {}}});
    // An interrupt there changes nothing: the outcome is Done and the transcript is complete.
    QTest::newRow("while closing: the closing frames still go out")
        << 14 << Outcome::Done << whileClosing;
}

void ProceduresTest::interruptClosesAnOpenSession()
{
    QFETCH(int, interruptedWait);
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, expected);

    FakeHost host;
    fill(host, fourEntries);
    // Only the interruptedWait-th wait, counting from 1, is answered with Interrupt.
    host.answerWait(interruptedWait, WaitAnswer::Interrupt);
    QCOMPARE(BusProcedures(host).writeLearningPage(1), outcome);
    QCOMPARE(host.transcript, expected);
}

void ProceduresTest::abandonedProcedureDoesNothingMore_data()
{
    QTest::addColumn<QString>("procedure");
    QTest::addColumn<int>("abandonedWait");
    // Page waits 3, 9 and 15 fall in the opening pause, after entry 2, and just after the area end
    // frame.
    QTest::newRow("page write, opening frames") << "page" << 3;
    QTest::newRow("page write, between entries") << "page" << 9;
    QTest::newRow("page write, closing frames") << "page" << 15;
    // Erase waits: 1 is the 20 ms lead-in, 2 follows the frame and 3 is the 100 ms before the box.
    QTest::newRow("erase, before the frame") << "erase" << 1;
    QTest::newRow("erase, before the completion box") << "erase" << 3;
    // Command wait 2 is the per-character wait after its frame.
    QTest::newRow("command, after the frame") << "command" << 2;
    QTest::newRow("test send, before sending") << "test" << 1;
}

void ProceduresTest::abandonedProcedureDoesNothingMore()
{
    QFETCH(QString, procedure);
    QFETCH(int, abandonedWait);

    FakeHost host;
    fill(host, fourEntries);
    // Abandon, unlike Interrupt, must leave no closing frames, box or log line after it.
    host.answerWait(abandonedWait, WaitAnswer::Abandon);
    const Outcome outcome = runNamed(procedure, host);
    QCOMPARE(outcome, Outcome::Abandoned);
    // The abandoned wait is the last thing the procedure did.
    QVERIFY2(host.transcript.last().startsWith(QLatin1String("wait ")),
             qPrintable(host.transcript.join(u'\n')));
    // The number of waits equals the abandoned wait's ordinal, so no wait came after it.
    QCOMPARE(host.transcript.filter(QStringLiteral("wait ")).size(), abandonedWait);
}

void ProceduresTest::testSend_data()
{
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QStringList>("expected");

    const QString withFullWidth = "0A" + fullWidthBlank + "1B";
    QTest::newRow("blanks kept in the echo, removed on the bus")
        << true << QStringLiteral("FD DF 1D") << Outcome::Done
        << (QStringList{wait(50)} + sent("FDDF1D") +
            QStringList{log(QStringLiteral("FD DF 1D\r\n"))});
    QTest::newRow("full-width blank")
        << true << withFullWidth << Outcome::Done
        << (QStringList{wait(50)} + sent("0A1B") + QStringList{log(withFullWidth + "\r\n")});
    // The odd final digit is padded into a last byte, while the wait still counts the three typed
    // digits.
    QTest::newRow("odd digit count") << true << QStringLiteral("ABC") << Outcome::Done
                                     << QStringList{wait(50), QStringLiteral("send AB C0"), wait(3),
                                                    log(QStringLiteral("ABC\r\n"))};
    // An empty text still records a send with no bytes, a wait of 0 and a bare line break.
    QTest::newRow("empty: no bytes, a bare line break")
        << true << QString() << Outcome::Done
        << QStringList{wait(50), QStringLiteral("send "), wait(0), log(QStringLiteral("\r\n"))};
    QTest::newRow("not hex") << true << QStringLiteral("FD DG") << Outcome::Rejected
                             << QStringList{message(notHexMessage + QStringLiteral("FD DG"))};
    QTest::newRow("99 digits") << true << digits(99) << Outcome::Rejected
                               << QStringList{message(tooLongMessage + digits(99))};
    // With the port closed, the echo is logged after the failed send, with no progress reset or
    // failure line. This differs from a failing send on an open port.
    QTest::newRow("port closed before the click: echoed, not sent, no wait after")
        << false << QStringLiteral("FD DF") << Outcome::Failed
        << QStringList{wait(50), QStringLiteral("send failed FD DF"),
                       log(QStringLiteral("FD DF\r\n"))};
}

void ProceduresTest::testSend()
{
    QFETCH(bool, portOpen);
    QFETCH(QString, typed);
    QFETCH(Outcome, outcome);
    QFETCH(QStringList, expected);

    FakeHost host;
    // The port state is set before the click that starts the test send.
    host.open = portOpen;
    QCOMPARE(BusProcedures(host).sendTestText(typed), outcome);
    QCOMPARE(host.transcript, expected);
}

QTEST_MAIN(ProceduresTest)
#include "tst_procedures.moc"
