// The port on a real pseudo-terminal: opening, settings, exact writes, discards, and the
// cable pulled while open.
#include "link/LineDrain.h"
#include "link/PortLocator.h"
#include "link/SerialPort.h"
#include "support/PtyBus.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <ctime>
#include <sys/ioctl.h>

namespace {

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

} // namespace

class SerialPortTest : public QObject
{
    Q_OBJECT
private slots:
    void missingDeviceFailsAndStaysClosed();
    void startWithRetryTriesExactlyOnceMore();
    void settingsAreClampedAsStored();
    void sendWritesEveryByteInOneGo();
    void sendReturnsOnlyOnceTheLineHasDrained();
    void sendGivesUpWhenTheFarEndStopsReading();
    void sendDiscardsUndeliveredInput();
    void receivedBytesArriveOneAtATimeInOrder();
    void startAgainReopens();
    void hangUpClosesAtOnceWithoutErrorStorm();
    void portNumbersFollowLinksThenPresentDevices();
    void presentDevicesAreNumberedUsbFirst();
};

void SerialPortTest::missingDeviceFailsAndStaysClosed()
{
    int lookups = 0;
    SerialPort port([&](int) {
        ++lookups;
        return QStringLiteral("/nonexistent/COM9");
    });
    QVERIFY(!port.start());
    QVERIFY(!port.isOpen());
    QCOMPARE(lookups, 1);
    // The answer itself says why nothing went out, so that every host passes it on as it is.
    const SendResult unsent = port.send("x");
    QCOMPARE(unsent.status, SendResult::Status::PortClosed);
    QCOMPARE(unsent.failure, QStringLiteral("串口未打开"));

    SerialPort nowhere([](int) { return QString(); });
    QVERIFY(!nowhere.start());
}

void SerialPortTest::startWithRetryTriesExactlyOnceMore()
{
    PtyBus bus;
    int lookups = 0;
    // The first open is refused, as by a device that another program has only just released.
    SerialPort port([&](int) {
        ++lookups;
        return lookups == 1 ? QStringLiteral("/nonexistent/COM9") : bus.slavePath();
    });
    QVERIFY(port.startWithRetry());
    QCOMPARE(lookups, 2);
    QVERIFY(port.isOpen());
    // A first open that works is not repeated.
    QVERIFY(port.startWithRetry());
    QCOMPARE(lookups, 3);

    int tries = 0;
    SerialPort nowhere([&](int) {
        ++tries;
        return QStringLiteral("/nonexistent/COM9");
    });
    QVERIFY(!nowhere.startWithRetry());
    QCOMPARE(tries, 2);
    QVERIFY2(nowhere.lastFailure().contains(QStringLiteral("/nonexistent/COM9")),
             qPrintable(nowhere.lastFailure()));
}

void SerialPortTest::settingsAreClampedAsStored()
{
    SerialPort port([](int) { return QString(); });
    port.setPortNumber(0);
    QCOMPARE(port.portNumber(), 1);
    port.setPortNumber(-7);
    QCOMPARE(port.portNumber(), 1);
    port.setPortNumber(12);
    QCOMPARE(port.portNumber(), 12);
    port.setBaudRate(-5);
    QCOMPARE(port.baudRate(), 0);
    QCOMPARE(port.dataBits(), 8);
    QCOMPARE(port.stopBitsCode(), 1);
    QCOMPARE(port.parityCheck(), false);
    QCOMPARE(port.timeoutMs(), 1000);
}

void SerialPortTest::sendWritesEveryByteInOneGo()
{
    PtyBus bus;
    QVERIFY(bus.isValid());
    SerialPort port([&](int) { return bus.slavePath(); });
    QVERIFY(port.start());
    QVERIFY(port.send(QByteArray()).written()); // nothing to write is a success
    const QByteArray frame = QByteArray::fromHex("FD66666666FF00FFDF");
    QVERIFY(port.send(frame).written());
    QVERIFY(bus.waitForBytes(frame.size()));
    QCOMPARE(bus.received(), frame);
    // Every byte value crosses unchanged: the line is raw.
    QByteArray all;
    for (int v = 0; v < 256; ++v)
        all.append(char(v));
    bus.clearReceived();
    QVERIFY(port.send(all).written());
    QVERIFY(bus.waitForBytes(all.size()));
    QCOMPARE(bus.received(), all);
}

void SerialPortTest::sendReturnsOnlyOnceTheLineHasDrained()
{
    PtyBus bus;
    SerialPort port([&](int) { return bus.slavePath(); });
    QVERIFY(port.start());
    auto* device = port.findChild<QSerialPort*>();
    QVERIFY(device);
    qint64 pendingWhenAsked = -1;
    int asked = 0;
    port.setLineDrain([&](qintptr handle, QDeadlineTimer deadline) {
        ++asked;
        pendingWhenAsked = device->bytesToWrite();
        return drainLine(handle, deadline);
    });
    QSignalSpy written(&port, &SerialPort::written);
    const QByteArray frame = QByteArray::fromHex("FD66666666FF00FFDF");

    // The drain is asked once everything is handed to the device, and the write reported only
    // after it.
    QVERIFY(port.send(frame).written());
    QCOMPARE(asked, 1);
    QCOMPARE(pendingWhenAsked, 0);
    QCOMPARE(written.count(), 1);
    QCOMPARE(written.first().first().toLongLong(), frame.size());

    // A line that does not drain in time is a failed send, never reported as written.
    port.setLineDrain([](qintptr, QDeadlineTimer) { return false; });
    QVERIFY(!port.send(frame).written());
    QCOMPARE(written.count(), 1);
    QVERIFY2(port.lastFailure().contains(QStringLiteral("写入超时")),
             qPrintable(port.lastFailure()));
}

void SerialPortTest::sendGivesUpWhenTheFarEndStopsReading()
{
    PtyBus bus;
    SerialPort port([&](int) { return bus.slavePath(); });
    QVERIFY(port.start());
    port.setTimeoutMs(20); // per byte, plus one more: 200 ms for a nine-byte frame
    const QByteArray frame = QByteArray::fromHex("FD66666666FF00FFDF");
    bus.stopReading();

    QElapsedTimer clock;
    clock.start();
    QVERIFY(!port.send(frame).written());
    const qint64 took = clock.elapsed();
    QVERIFY2(took >= 200, qPrintable(QString::number(took)));  // never gives up early
    QVERIFY2(took < 10000, qPrintable(QString::number(took))); // and never hangs
    QVERIFY2(port.lastFailure().contains(QStringLiteral("写入超时")),
             qPrintable(port.lastFailure()));
    QVERIFY(port.isOpen());

    // Nothing of the frame that timed out leaks into the next one.
    bus.resumeReading();
    bus.clearReceived();
    port.setTimeoutMs(1000);
    QVERIFY(port.send(frame).written());
    QVERIFY(bus.waitForBytes(frame.size()));
    QCOMPARE(bus.received().toHex(' '), frame.toHex(' '));
}

void SerialPortTest::sendDiscardsUndeliveredInput()
{
    PtyBus bus;
    SerialPort port([&](int) { return bus.slavePath(); });
    QVERIFY(port.start());
    QByteArray delivered;
    connect(&port, &SerialPort::dataArrived, this, [&](int v) { delivered.append(char(v)); });
    bus.reply("stale");
    // Queued in the tty, not yet delivered: no events are handled meanwhile.
    const int fd = int(port.findChild<QSerialPort*>()->handle());
    QDeadlineTimer deadline(10000);
    int queued = 0;
    while (queued < 5 && !deadline.hasExpired()) {
        ::ioctl(fd, FIONREAD, &queued);
        QThread::msleep(1);
    }
    QCOMPARE(queued, 5);
    QVERIFY(port.send("\x01").written());
    // Whatever the tty still held is gone: a reply sent now is the first thing delivered.
    bus.reply("new");
    QTRY_COMPARE(delivered, QByteArray("new"));
}

void SerialPortTest::receivedBytesArriveOneAtATimeInOrder()
{
    PtyBus bus;
    SerialPort port([&](int) { return bus.slavePath(); });
    QVERIFY(port.start());
    QList<int> values;
    connect(&port, &SerialPort::dataArrived, this, [&](int v) { values.append(v); });
    bus.reply(QByteArray::fromHex("000A10FF"));
    QTRY_COMPARE(values, (QList<int>{0x00, 0x0A, 0x10, 0xFF}));
}

void SerialPortTest::startAgainReopens()
{
    PtyBus bus;
    SerialPort port([&](int) { return bus.slavePath(); });
    QVERIFY(port.start());
    QVERIFY(port.start()); // closes and opens the same device again
    QVERIFY(port.send("\x42").written());
    QVERIFY(bus.waitForBytes(1));
    port.close();
    QVERIFY(!port.isOpen());
    port.close(); // closing a closed port does nothing
}

void SerialPortTest::hangUpClosesAtOnceWithoutErrorStorm()
{
    auto bus = std::make_unique<PtyBus>();
    const QString slave = bus->slavePath();
    SerialPort port([&](int) { return slave; });
    QVERIFY(port.start());
    QSignalSpy lost(&port, &SerialPort::lost);

    bus.reset(); // the cable is pulled: the master side and every other opener are gone
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!port.isOpen());

    // No busy loop after the loss: the thread is idle while events are handled.
    const double cpuBefore = processCpuSeconds();
    QTest::qWait(500);
    const double cpuUsed = processCpuSeconds() - cpuBefore;
    QVERIFY2(cpuUsed < 0.25, qPrintable(QString::number(cpuUsed)));
    QCOMPARE(lost.count(), 1);

    QElapsedTimer clock;
    clock.start();
    const SendResult afterLoss = port.send(QByteArray(100, 'x'));
    QVERIFY(clock.elapsed() < 1000);
    QCOMPARE(afterLoss.status, SendResult::Status::PortClosed);
    QVERIFY2(afterLoss.failure.startsWith(QStringLiteral("串口已断开：") + slave),
             qPrintable(afterLoss.failure));
}

void SerialPortTest::portNumbersFollowLinksThenPresentDevices()
{
    QTemporaryDir folder;
    PtyBus bus;
    const QString ports = folder.path() + QStringLiteral("/ports");
    QVERIFY(bus.linkAs(ports, 3));
    PortLocator locator(ports);
    QCOMPARE(locator.deviceFor(3), ports + QStringLiteral("/COM3"));
    QVERIFY(locator.deviceFor(0).isEmpty());
    QVERIFY(locator.describeMapping().contains(bus.slavePath()));

    // A dangling link still names the technician's choice rather than another device.
    QVERIFY(QFile::link(folder.path() + QStringLiteral("/gone"), ports + QStringLiteral("/COM4")));
    QCOMPARE(locator.deviceFor(4), ports + QStringLiteral("/COM4"));
}

void SerialPortTest::presentDevicesAreNumberedUsbFirst()
{
    const QStringList present = {"/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyUSB10",
                                 "/dev/ttyS0", "/dev/ttyUSB2", "/dev/ttyAMA0"};
    const QStringList expected = {"/dev/ttyUSB2", "/dev/ttyUSB10", "/dev/ttyACM0",
                                  "/dev/ttyAMA0", "/dev/ttyS0",    "/dev/ttyS1"};
    QCOMPARE(PortLocator::orderedDevices(present), expected);
}

QTEST_GUILESS_MAIN(SerialPortTest)
#include "tst_serialport.moc"
