#include "link/PortWatcher.h"

#include "link/PortCheck.h"
#include "link/SerialPort.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

PortWatcher::PortWatcher(QObject* parent) : QObject(parent)
{
    m_timer.setInterval(intervalMs);
    connect(&m_timer, &QTimer::timeout, this, &PortWatcher::look);
}

void PortWatcher::watch(const QString& path, const QString& device)
{
    m_link.clear();
    m_byIdName.clear();
    m_serialNumber.clear();
    m_device.clear();
    if (QFileInfo(path).isSymLink()) {
        m_link = path;
    } else {
        // A USB adapter keeps its stable name and its serial number whatever number the
        // system gives it when it comes back.
        for (const QFileInfo& name : QDir(m_byIdFolder).entryInfoList(QDir::Files | QDir::System)) {
            if (name.canonicalFilePath() == device)
                m_byIdName = name.fileName();
        }
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            if (info.systemLocation() == device)
                m_serialNumber = info.serialNumber();
        }
        m_device = device;
    }
    m_timer.start();
}

bool PortWatcher::reopen(SerialPort& port, const QString& path)
{
    port.setDevice(path);
    if (port.startWithRetry())
        return true;
    watch(path, path);
    return false;
}

void PortWatcher::stop()
{
    m_timer.stop();
}

QString PortWatcher::whereNow() const
{
    if (!m_link.isEmpty())
        return m_link;
    if (!m_byIdName.isEmpty()) {
        const QFileInfo name(m_byIdFolder + QLatin1Char('/') + m_byIdName);
        return name.exists() ? name.canonicalFilePath() : QString();
    }
    if (!m_serialNumber.isEmpty()) {
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
            if (info.serialNumber() == m_serialNumber)
                return info.systemLocation();
        }
        return {};
    }
    return m_device;
}

void PortWatcher::look()
{
    const QString path = whereNow();
    // Only a device that is there and can be used is taken: a link whose module has not come
    // back, or a device someone else took meanwhile, is waited for further.
    if (path.isEmpty() || !QFileInfo(path).exists() ||
        portcheck::examine(path).verdict != portcheck::Verdict::Usable)
        return;
    m_timer.stop();
    emit returned(path);
}
