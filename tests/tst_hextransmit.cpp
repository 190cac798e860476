// Hex text to bytes, and the paced wait that keeps the window handling its events.
#include "common/HexText.h"
#include "link/WaitWithEvents.h"
#include "link/SerialPort.h"
#include "support/PtyBus.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

// Each *_data slot fills the rows that QtTest then passes one at a time to the slot of the same
// name without the suffix, where QFETCH reads them.
class HexTransmitTest : public QObject
{
    Q_OBJECT
private slots:
    void conversion_data();
    void conversion();
    void waitIsNeverShorterThanAsked_data();
    void waitIsNeverShorterThanAsked();
    void waitHandlesDeliveriesAndTimers();
    // QtTest runs private slots in the order they are declared, not the order they are defined, so
    // the quit check declared below runs after this one even though its body comes first.
    void stopRequestEndsTheWait();
    // Last: a quit request stays noted for the rest of the process.
    void waitLeavesTheQuitRequestToTheMainLoop();
};

void HexTransmitTest::conversion_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("fixed frame") << QByteArray("FD66666666FF01FFDF")
                                 << QByteArray::fromHex("FD66666666FF01FFDF");
    QTest::newRow("odd length: last digit is a high half")
        << QByteArray("ABC") << QByteArray::fromHex("ABC0");
    // Only '0'-'9' and 'A'-'F' count as digits, and any other character gives a zero half, so "fd"
    // becomes a single zero byte.
    QTest::newRow("lower case is not a digit") << QByteArray("fd") << QByteArray::fromHex("00");
    QTest::newRow("mixed case") << QByteArray("Fd") << QByteArray::fromHex("F0");
    QTest::newRow("letter past F, low") << QByteArray("7G") << QByteArray::fromHex("70");
    QTest::newRow("letter past F, high") << QByteArray("G7") << QByteArray::fromHex("07");
    // Worked through: "FD 66" is read in the pairs "FD", " 6" and "6". The blank gives a zero high
    // half, and the lone last '6' gets a zero low half, which gives FD 06 60.
    QTest::newRow("blank is not removed") << QByteArray("FD 66") << QByteArray::fromHex("FD0660");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("all digits") << QByteArray("0123456789ABCDEF")
                                << QByteArray::fromHex("0123456789ABCDEF");
}

void HexTransmitTest::conversion()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(hexTextToBytes(text), bytes);
}

void HexTransmitTest::waitIsNeverShorterThanAsked_data()
{
    QTest::addColumn<int>("milliseconds");
    QTest::newRow("1 ms") << 1;
    QTest::newRow("18 ms") << 18;
    QTest::newRow("100 ms") << 100;
}

void HexTransmitTest::waitIsNeverShorterThanAsked()
{
    QFETCH(int, milliseconds);
    // Each row runs five rounds. Time is measured in nanoseconds, so a wait of 18 ms must reach
    // 18,000,000 ns, and a failure prints the measured value.
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        waitWithEvents(milliseconds);
        QVERIFY2(clock.nsecsElapsed() >= qint64(milliseconds) * 1000000,
                 qPrintable(QString::number(clock.nsecsElapsed())));
    }
}

void HexTransmitTest::waitHandlesDeliveriesAndTimers()
{
    PtyBus bus;
    // The lambda ignores the number it is given and returns the pseudo-terminal's slave path, so
    // bytes sent with bus.reply() reach this port.
    SerialPort port([&](int) { return bus.slavePath(); });
    QVERIFY(port.start());
    QByteArray delivered;
    connect(&port, &SerialPort::dataArrived, this,
            [&](int value) { delivered.append(char(value)); });
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start(10);

    // The reply comes 20 ms into a 150 ms wait, so it and the 10 ms ticks can only be handled
    // inside waitWithEvents.
    QTimer::singleShot(20, this, [&] { bus.reply(QByteArray::fromHex("FD0102DF")); });
    waitWithEvents(150);

    QCOMPARE(delivered, QByteArray::fromHex("FD0102DF"));
    // A 10 ms ticker could fire about 15 times in 150 ms. A floor of 3 is loose, but it still
    // shows that timers ran during the wait.
    QVERIFY(ticks >= 3);
}

void HexTransmitTest::waitLeavesTheQuitRequestToTheMainLoop()
{
    QEventLoop mainLoop;
    qint64 waitedNs = 0;
    bool loopEnded = false;
    // This runs from inside mainLoop, so waitWithEvents is nested in a running loop when the exit
    // request arrives 10 ms later.
    QTimer::singleShot(0, this, [&] {
        QTimer::singleShot(10, this, [] { QCoreApplication::exit(0); });
        QElapsedTimer clock;
        clock.start();
        waitWithEvents(100);
        waitedNs = clock.nsecsElapsed();
    });
    QTimer::singleShot(3000, &mainLoop, [&] { mainLoop.exit(1); }); // safety net
    // exec() returns 0 only if the exit(0) request reached mainLoop. The safety net's exit(1)
    // would make it 1.
    loopEnded = mainLoop.exec() == 0;
    QVERIFY(waitedNs >= 100LL * 1000000);
    QVERIFY(loopEnded); // the quit request still reached the loop that owns it
}

void HexTransmitTest::stopRequestEndsTheWait()
{
    bool stop = false;
    QTimer::singleShot(20, this, [&] { stop = true; });
    QElapsedTimer clock;
    clock.start();
    waitWithEvents(5000, [&] { return stop; });
    // The flag set at 20 ms must end a 5000 ms wait. The 4000 ms bound allows for a slow machine
    // and still fails if the flag is ignored.
    QVERIFY(clock.elapsed() < 4000);
}

// QTEST_MAIN supplies main() and the application object whose event loop delivers the timers used
// above.
QTEST_MAIN(HexTransmitTest)
#include "tst_hextransmit.moc"
