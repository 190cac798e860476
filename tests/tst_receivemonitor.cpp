// Bytes from the bus shown as hex in the receive log, lines ended by the idle timer.
#include "link/WaitWithEvents.h"
#include "app/ReceiveMonitor.h"
#include "link/SerialPort.h"
#include "support/WindowFixture.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QtTest>

// Each case gets a new window fixture with its port open, then feeds bytes either through the
// fixture's bus or straight into the monitor, and checks the log text and whether the idle timer
// has stopped.
class ReceiveMonitorTest : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void oneDeliveryIsOneLine_data();
    void oneDeliveryIsOneLine();
    void deliveriesApartMakeSeparateLines();
    void longStreamIsCutIntoLines();
    void clearWhileTimerRunsLeavesTheLineBreak();
    void appendsAtTheEndWhateverTheCaret();
    void logStopsAtItsCapacity();
    void ownTextStartsOnALineOfItsOwn_data();
    void ownTextStartsOnALineOfItsOwn();
    void answerWithinTheEchosWaitGivesTwoLines();

private:
    // The monitor is reached through the fixture's window, so it can be used only between init and
    // cleanup.
    ReceiveMonitor& monitor() { return m_fixture->window->receiveMonitor(); }
    std::unique_ptr<WindowFixture> m_fixture;
};

void ReceiveMonitorTest::init()
{
    // A failed QVERIFY here skips the test function, so no case runs without an open port.
    m_fixture = std::make_unique<WindowFixture>();
    QVERIFY(m_fixture->openPort());
}

void ReceiveMonitorTest::cleanup()
{
    // Destroying the fixture after each case means the next init builds a new window and log.
    m_fixture.reset();
}

void ReceiveMonitorTest::oneDeliveryIsOneLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    // Each byte becomes two uppercase hex digits and a blank, and the idle tick adds "\r\n". For
    // example, 0x0A gives "0A ".
    QTest::newRow("small values get a leading zero")
        << QByteArray::fromHex("000A10FF") << QStringLiteral("00 0A 10 FF \r\n");
    QTest::newRow("nine-byte reply") << QByteArray::fromHex("FD01020304050607DF")
                                     << QStringLiteral("FD 01 02 03 04 05 06 07 DF \r\n");
}

void ReceiveMonitorTest::oneDeliveryIsOneLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    m_fixture->bus.reply(bytes);
    // QTRY_COMPARE keeps running the event loop until the text matches or it times out, which
    // gives the idle timer time to fire.
    QTRY_COMPARE(monitor().logText(), line);
    QCOMPARE(monitor().idleInterval(), 0); // stopped after its one tick
}

void ReceiveMonitorTest::deliveriesApartMakeSeparateLines()
{
    m_fixture->bus.reply(QByteArray::fromHex("0102"));
    QTRY_COMPARE(monitor().logText(), QStringLiteral("01 02 \r\n"));
    // The first line has already been ended, so the second delivery must start its own line
    // instead of joining "01 02 ".
    waitWithEvents(30);
    m_fixture->bus.reply(QByteArray::fromHex("0304"));
    QTRY_COMPARE(monitor().logText(), QStringLiteral("01 02 \r\n03 04 \r\n"));
}

void ReceiveMonitorTest::longStreamIsCutIntoLines()
{
    // About one byte a millisecond, as 9600 baud delivers, for 120 ms.
    const int count = 120;
    for (int i = 0; i < count; ++i) {
        m_fixture->bus.reply(QByteArray(1, char(i)));
        // Processing events after each byte lets the idle timer run during the stream. The check
        // below asks for at least three lines, while keeping every byte and its order.
        waitWithEvents(1);
    }
    QTRY_VERIFY(monitor().logText().endsWith(QStringLiteral("\r\n")) &&
                monitor().idleInterval() == 0);
    // SkipEmptyParts drops the empty piece that follows the final "\r\n".
    const QStringList lines = monitor().logText().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY2(lines.size() >= 3, qPrintable(monitor().logText()));
    // Every byte is there, in order, each as two digits and a blank.
    QString expected;
    for (int i = 0; i < count; ++i)
        expected += QStringLiteral("%1 ").arg(i, 2, 16, QLatin1Char('0')).toUpper();
    QCOMPARE(lines.join(QString()), expected);
}

void ReceiveMonitorTest::clearWhileTimerRunsLeavesTheLineBreak()
{
    m_fixture->bus.reply(QByteArray::fromHex("AA"));
    // The line has no break yet, because QTRY returns as soon as the text matches, before the idle
    // tick.
    QTRY_COMPARE(monitor().logText(), QStringLiteral("AA "));
    // The log empties at once, but the pending tick still runs afterwards and writes its line
    // break into the empty log.
    m_fixture->click(QStringLiteral("按钮3"));
    QCOMPARE(monitor().logText(), QString());
    QTRY_COMPARE(monitor().logText(), QStringLiteral("\r\n"));
}

void ReceiveMonitorTest::appendsAtTheEndWhateverTheCaret()
{
    // Text typed into the log widget counts as log text, so "note" is followed directly by the
    // received bytes.
    auto* log = m_fixture->find<QPlainTextEdit>(QStringLiteral("编辑框4"));
    QTest::keyClicks(log, QStringLiteral("note"));
    QTextCursor start = log->textCursor();
    start.movePosition(QTextCursor::Start);
    // The caret is moved to the start, yet the received bytes are still expected at the end of the
    // text.
    log->setTextCursor(start);
    m_fixture->bus.reply(QByteArray::fromHex("FD"));
    QTRY_COMPARE(monitor().logText(), QStringLiteral("noteFD \r\n"));
}

void ReceiveMonitorTest::logStopsAtItsCapacity()
{
    // 6666 bytes of three characters each, plus line breaks, overfill the log.
    for (int chunk = 0; chunk < 30; ++chunk) {
        m_fixture->bus.reply(QByteArray(250, char(0x5A)));
        waitWithEvents(15);
    }
    // The log grows to exactly the capacity and never beyond it.
    QTRY_COMPARE(monitor().logLength(), ReceiveMonitor::capacity);
    QVERIFY(monitor().logText().size() == ReceiveMonitor::capacity);
    // Once the log is full, new bytes are dropped rather than pushing out older text, so "01"
    // never appears.
    m_fixture->bus.reply(QByteArray::fromHex("01"));
    waitWithEvents(40);
    QCOMPARE(monitor().logLength(), ReceiveMonitor::capacity);
    QVERIFY(!monitor().logText().contains(QStringLiteral("01")));

    // Emptying the log through this button makes room, and received bytes are shown again.
    m_fixture->click(QStringLiteral("按钮3"));
    m_fixture->bus.reply(QByteArray::fromHex("01"));
    QTRY_VERIFY(monitor().logText().contains(QStringLiteral("01 ")));
}

void ReceiveMonitorTest::ownTextStartsOnALineOfItsOwn_data()
{
    // Steps: "<hex" bytes received, ">text" the tool's own text; all before the idle tick.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("log");

    // The line break after "B1 " is added before the own text, not by a tick.
    QTest::newRow("an echo after an answer") << QStringList{"<B1", ">A1\r\n"}
                                             << QStringLiteral("B1 \r\nA1\r\n");
    QTest::newRow("bytes after the echo start a line of their own")
        << QStringList{"<B1", ">A1\r\n", "<B2"} << QStringLiteral("B1 \r\nA1\r\nB2 \r\n");
    QTest::newRow("a text that starts with a line break gets no second one")
        << QStringList{"<FD01", ">\r\n发送完成！\r\n"} << QStringLiteral("FD 01 \r\n发送完成！\r\n");
    QTest::newRow("nothing received: as it is") << QStringList{">A1\r\n"} << QStringLiteral("A1\r\n");
    QTest::newRow("a received line already ended: as it is")
        << QStringList{"<B1", "tick", ">A1\r\n"} << QStringLiteral("B1 \r\nA1\r\n");
}

void ReceiveMonitorTest::ownTextStartsOnALineOfItsOwn()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, log);
    for (const QString& step : steps) {
        // A "tick" waits for the idle timer to stop, so the received line is already ended when
        // the next step runs.
        if (step == QLatin1String("tick"))
            QTRY_COMPARE(monitor().idleInterval(), 0);
        else if (step.startsWith(u'<'))
            monitor().showReceivedBytes(QByteArray::fromHex(step.mid(1).toLatin1()));
        else
            monitor().appendOwnText(step.mid(1));
    }
    // This waits out any pending tick, so its line break is already in the log before the
    // comparison.
    QTRY_COMPARE(monitor().idleInterval(), 0);
    QCOMPARE(monitor().logText(), log);
}

void ReceiveMonitorTest::answerWithinTheEchosWaitGivesTwoLines()
{
    // The module's answer comes while the test send waits after its frame, before the echo.
    QObject::connect(&m_fixture->window->serialPort(), &SerialPort::written, &monitor(),
                     [this] { monitor().showReceivedBytes(QByteArray::fromHex("B1")); });
    m_fixture->find<QLineEdit>(QStringLiteral("编辑框5"))->setText(QStringLiteral("A1"));
    // The expected log has the answer's line first and the echo "A1" on a line of its own after
    // it.
    m_fixture->click(QStringLiteral("按钮13"));
    QTRY_COMPARE(monitor().idleInterval(), 0);
    QCOMPARE(monitor().logText(), QStringLiteral("B1 \r\nA1\r\n"));
}

QTEST_MAIN(ReceiveMonitorTest)
#include "tst_receivemonitor.moc"
