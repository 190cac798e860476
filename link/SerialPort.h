#pragma once

#include "common/SendResult.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <functional>

// The tool's one serial port: opened on request with the typed port number and baud rate,
// 8N1 without flow control. Received bytes are handed to the owning thread one at a time, in
// order. Each send is one complete, blocking write that first discards anything pending and
// returns only once the bytes have left the line.
class SerialPort : public QObject
{
    Q_OBJECT
public:
    // Turns a port number into the device to open; empty when there is none.
    using DeviceLocator = std::function<QString(int portNumber)>;

    explicit SerialPort(DeviceLocator locate, QObject* parent = nullptr);
    ~SerialPort() override;

    void setPortNumber(int number) { m_portNumber = number < 1 ? 1 : number; }
    void setBaudRate(int rate) { m_baudRate = rate < 0 ? 0 : rate; }
    int portNumber() const { return m_portNumber; }
    int baudRate() const { return m_baudRate; }
    int dataBits() const { return m_dataBits; }
    int stopBitsCode() const { return m_stopBitsCode; } // 1 one, 2 one and a half, 3 two
    bool parityCheck() const { return m_parityCheck; }
    int timeoutMs() const { return m_timeoutMs; }
    // Time allowed for every read and write, per byte; a negative value is stored as 0.
    void setTimeoutMs(int milliseconds) { m_timeoutMs = milliseconds < 0 ? 0 : milliseconds; }

    // Closes the port if open, then opens the device for the port number with the settings.
    // Before it is opened, the device is looked at (link/PortCheck.h): one that is missing,
    // no serial device, held by another program, a session's terminal or a simulated
    // module's line left behind is never opened. On failure lastFailure() says why and
    // startFailureLine() says it for the receive log.
    bool start();
    // start(), and once more at once if that fails: a device that another program has only
    // just released may refuse the first open. Every program opens its port this way.
    bool startWithRetry();
    // The device to open instead of the port number's (relayctl --device, or a device that came
    // back): a relative path is taken as written, from the current folder. Empty goes back
    // to the port number.
    void setDevice(const QString& path);
    // Says why a port number leads to no device (the folders and rules looked at).
    void setNoDeviceExplanation(std::function<QString(int portNumber)> explain)
    {
        m_explainNoDevice = std::move(explain);
    }
    // The last failed start, as one line for the receive log: "启动失败：端口3（/dev/ttyUSB0）：
    // 设备正被其他程序占用：relayctl（进程 650）".
    QString startFailureLine() const;

    // Releases the device and drops bytes not yet delivered. Nothing when already closed.
    void close();
    // Discards pending input and output, writes all bytes and blocks until they have left the
    // line or the time-out (per byte, plus one more) has passed. PortClosed at once when the
    // port is not open; the answer says why the bytes did not go out.
    SendResult send(const QByteArray& bytes);
    // Why the last start or send failed.
    QString lastFailure() const { return m_lastFailure; }

    // How a send waits for the line to drain (drainLine unless replaced, e.g. by a test that
    // wants to see when it is asked).
    using LineDrain = std::function<bool(qintptr deviceHandle, QDeadlineTimer deadline)>;
    void setLineDrain(LineDrain drain) { m_drain = std::move(drain); }

    bool isOpen() const { return m_port != nullptr; }
    // Why the port is not open, for the technician: never opened, or lost ("串口已断开").
    QString closedReason() const;
    // The path opened (a link, as the technician named it).
    QString deviceName() const { return m_deviceName; }
    // After a loss: the path and the device that went away.
    QString lostPath() const { return m_lostDevice; }
    QString lostDevice() const { return m_lostBehind; }

signals:
    // One received byte, 0..255.
    void dataArrived(int byteValue);
    // The same bytes, once per delivery, after their dataArrived signals: for a receiver
    // that shows a whole delivery at once.
    void deliveryArrived(const QByteArray& bytes);
    // The device went away while open (adapter unplugged, line hung up); the port is closed.
    void lost();
    // A send has finished: every byte is out. Reported on the sending side, as it happens.
    void written(qint64 byteCount);

private:
    void deliverReceivedBytes();
    void handleError(QSerialPort::SerialPortError error);
    void releaseDevice();
    bool fail(const QString& reason);
    SendResult notSent(SendResult::Status status, const QString& reason);

    bool openDevice(const QString& path);

    DeviceLocator m_locate;
    std::function<QString(int)> m_explainNoDevice;
    QString m_explicitDevice;
    QSerialPort* m_port = nullptr;
    QString m_deviceName;
    QString m_device;
    QString m_failedWhere; // "端口3（/dev/ttyUSB0）", for the line about a failed start
    int m_portNumber = 1;
    int m_baudRate = 9600;
    int m_dataBits = 8;
    int m_stopBitsCode = 1;
    bool m_parityCheck = false;
    int m_timeoutMs = 1000;
    QString m_lastFailure;
    LineDrain m_drain;
    bool m_lost = false;  // the device went away after it was opened
    QString m_lostDevice; // and which path that was
    QString m_lostBehind; // and which device behind it
};
