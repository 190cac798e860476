#include "link/SerialPort.h"

#include "link/LineDrain.h"
#include "link/PortCheck.h"

#include <QDir>
#include <QFileInfo>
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
    if (!m_explicitDevice.isEmpty()) {
        m_failedWhere = QDir::toNativeSeparators(m_explicitDevice);
        return openDevice(m_explicitDevice);
    }
    m_failedWhere = QStringLiteral("端口%1").arg(m_portNumber);
    if (m_portNumber < 1)
        return fail(QStringLiteral("端口号无效"));
    const QString device = m_locate ? m_locate(m_portNumber) : QString();
    if (device.isEmpty())
        return fail(m_explainNoDevice ? m_explainNoDevice(m_portNumber)
                                      : QStringLiteral("没有对应的串口设备"));
    m_failedWhere = QStringLiteral("端口%1（%2）").arg(m_portNumber).arg(QDir::toNativeSeparators(device));
    return openDevice(device);
}

void SerialPort::setDevice(const QString& path)
{
#ifdef Q_OS_WIN
    m_explicitDevice = path;
#else
    // As the technician wrote it: from the current folder, not from the system's device folder.
    m_explicitDevice = path.isEmpty() ? QString() : QFileInfo(path).absoluteFilePath();
#endif
}

QString SerialPort::startFailureLine() const
{
    return QStringLiteral("启动失败：%1：%2").arg(m_failedWhere, m_lastFailure);
}

bool SerialPort::openDevice(const QString& path)
{
    const portcheck::Finding found = portcheck::examine(path);
    const auto withWords = [](const QString& reason, const QString& words) {
        return words.isEmpty() ? reason : QStringLiteral("%1（%2）").arg(reason, words);
    };
    if (found.verdict != portcheck::Verdict::Usable)
        return fail(withWords(found.reason, found.systemWords));

    // The device behind a link is opened under its own name, so that the serial layer's lock
    // is one per device, however many links lead to it.
    auto* port = new QSerialPort(this);
    port->setPortName(found.device);
    if (!port->open(QIODevice::ReadWrite)) {
        QString reason;
        switch (port->error()) {
        case QSerialPort::PermissionError:
            if (const std::optional<portcheck::Process> holder = portcheck::lockHolder(found.device))
                reason = portcheck::heldByReason(*holder);
            else
                reason = portcheck::noPermissionReason();
            break;
        case QSerialPort::DeviceNotFoundError:
            reason = QStringLiteral("设备不存在");
            break;
        default:
            reason = QStringLiteral("无法打开该设备");
            break;
        }
        fail(withWords(reason, port->errorString()));
        delete port;
        return false;
    }
    if (m_baudRate <= 0 || !port->setBaudRate(m_baudRate)) {
        fail(withWords(QStringLiteral("设备不接受波特率 %1").arg(m_baudRate),
                       m_baudRate > 0 ? port->errorString() : QString()));
        delete port;
        return false;
    }
    const bool configured = port->setDataBits(QSerialPort::DataBits(m_dataBits)) &&
                            port->setStopBits(stopBitsFor(m_stopBitsCode)) &&
                            port->setParity(QSerialPort::NoParity) &&
                            port->setFlowControl(QSerialPort::NoFlowControl);
    if (!configured) {
        fail(withWords(QStringLiteral("设备不接受 8 个数据位、1 个停止位、无校验、无流控的设置"),
                       port->errorString()));
        delete port;
        return false;
    }
    // Some devices (a pseudo-terminal among them) have no RTS line; that is not a failure.
    port->setRequestToSend(true);
    port->clearError();
    port->clear(QSerialPort::AllDirections);

    m_port = port;
    m_deviceName = path;
    m_device = found.device;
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
    m_device.clear();
    // The port may be inside its own signal (an error report), so it is deleted later.
    port->deleteLater();
}

QString SerialPort::closedReason() const
{
    if (!m_lost)
        return QStringLiteral("串口未打开");
    // The device is named, since the technician may have more than one adapter plugged in.
    // Whatever the system said about the next read or write, the device is gone.
    return QStringLiteral("串口已断开：%1（设备已断开）").arg(QDir::toNativeSeparators(m_lostDevice));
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
        m_lostDevice = m_deviceName;
        m_lostBehind = m_device;
        m_lost = true;
        releaseDevice();
        emit lost();
    }
}
