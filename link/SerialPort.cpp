#include "link/SerialPort.h"

#include "link/LineDrain.h"

#include <QDeadlineTimer>

namespace {

QSerialPort::StopBits stopBitsFor(int code)
{
    switch (code) {
    case 2:
        return QSerialPort::OneAndHalfStop;
    case 3:
        return QSerialPort::TwoStop;
    default:
        return QSerialPort::OneStop;
    }
}

} // namespace

SerialPort::SerialPort(DeviceLocator locate, QObject* parent)
    : QObject(parent), m_locate(std::move(locate)), m_drain(drainLine)
{
}

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::start()
{
    close();
    m_lastFailure.clear();
    if (m_portNumber < 1)
        return fail(QStringLiteral("端口号无效"));
    const QString device = m_locate ? m_locate(m_portNumber) : QString();
    if (device.isEmpty())
        return fail(QStringLiteral("端口%1没有对应的串口设备").arg(m_portNumber));

    auto* port = new QSerialPort(this);
    port->setPortName(device);
    if (!port->open(QIODevice::ReadWrite)) {
        fail(QStringLiteral("无法打开 %1：%2").arg(device, port->errorString()));
        delete port;
        return false;
    }
    const bool configured = m_baudRate > 0 && port->setBaudRate(m_baudRate) &&
                            port->setDataBits(QSerialPort::DataBits(m_dataBits)) &&
                            port->setStopBits(stopBitsFor(m_stopBitsCode)) &&
                            port->setParity(QSerialPort::NoParity) &&
                            port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        fail(QStringLiteral("%1 不接受设置（波特率 %2）").arg(device).arg(m_baudRate));
        delete port;
        return false;
    }
    // Some devices (a pseudo-terminal among them) have no RTS line; that is not a failure.
    port->setRequestToSend(true);
    port->clearError();
    port->clear(QSerialPort::AllDirections);

    m_port = port;
    m_deviceName = device;
    m_lastError.clear();
    m_lost = false;
    connect(port, &QSerialPort::readyRead, this, &SerialPort::deliverReceivedBytes);
    connect(port, &QSerialPort::errorOccurred, this, &SerialPort::handleError);
    return true;
}

bool SerialPort::startWithRetry()
{
    return start() || start();
}

void SerialPort::close()
{
    if (!m_port)
        return;
    releaseDevice();
}

void SerialPort::releaseDevice()
{
    QSerialPort* port = m_port;
    m_port = nullptr;
    m_deviceName.clear();
    port->disconnect(this);
    port->close(); // undelivered bytes go with it
    // The port may be inside its own signal (an error report), so it is deleted later.
    port->deleteLater();
}

QString SerialPort::closedReason() const
{
    if (!m_lost)
        return QStringLiteral("串口未打开");
    // The device is named, since the technician may have more than one adapter plugged in.
    return m_lastError.isEmpty()
               ? QStringLiteral("串口已断开：%1").arg(m_lostDevice)
               : QStringLiteral("串口已断开：%1，%2").arg(m_lostDevice, m_lastError);
}

bool SerialPort::fail(const QString& reason)
{
    m_lastFailure = reason;
    return false;
}

SendResult SerialPort::notSent(SendResult::Status status, const QString& reason)
{
    fail(reason);
    return {status, reason};
}

SendResult SerialPort::send(const QByteArray& bytes)
{
    using Status = SendResult::Status;
    m_lastFailure.clear();
    if (!m_port)
        return notSent(Status::PortClosed, closedReason());
    if (bytes.isEmpty())
        return {};
    m_port->clear(QSerialPort::AllDirections);
    const QDeadlineTimer deadline(qint64(m_timeoutMs) * (bytes.size() + 1));
    const QSerialPort* device = m_port;
    if (m_port->write(bytes) != bytes.size())
        return notSent(Status::Failed, QStringLiteral("写入错误：%1").arg(m_port->errorString()));
    while (m_port == device && m_port->bytesToWrite() > 0) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0 || !m_port->waitForBytesWritten(int(left)))
            break;
    }
    // A hang-up seen while waiting has closed the port already.
    if (m_port != device)
        return notSent(Status::Failed, closedReason());
    if (m_port->bytesToWrite() > 0) {
        // Unsent bytes must not leak into the next frame.
        m_port->clear(QSerialPort::Output);
        return notSent(Status::Failed, QStringLiteral("写入超时"));
    }
    if (!m_drain(m_port->handle(), deadline))
        return notSent(Status::Failed, QStringLiteral("写入超时：数据未能全部发出"));
    emit written(bytes.size());
    return {};
}

void SerialPort::deliverReceivedBytes()
{
    if (!m_port)
        return;
    const QByteArray received = m_port->readAll();
    QSerialPort* current = m_port;
    for (const char byte : received) {
        emit dataArrived(int(quint8(byte)));
        if (m_port != current) // a receiver restarted or closed the port
            return;
    }
    emit deliveryArrived(received);
}

void SerialPort::handleError(QSerialPort::SerialPortError error)
{
    // A device that disappeared keeps failing every read; reporting it again and again
    // would spin the window's thread, so the port is released at the first report.
    if (error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
        error == QSerialPort::WriteError) {
        if (!m_port)
            return;
        m_lastError = m_port->errorString();
        m_lostDevice = m_deviceName;
        m_lost = true;
        releaseDevice();
        emit lost();
    }
}
