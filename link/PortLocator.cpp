/*
 * Maps a port number to a device path: on Windows straight to COMn, elsewhere first to a "COM<n>"
 * entry in the ports folder, then to a position in the list of present serial devices.
 * presentDevices takes the system locations from QSerialPortInfo, numberedDevices drops those
 * whose tty type reads "0", and orderedDevices sorts what is left. deviceFor, whyNoDevice and
 * ports all go through this one chain, so a number means the same device in each. ports gathers
 * one Port per reachable number, and describeMapping turns them into text lines.
 */
#include "link/PortLocator.h"

#include "link/PortCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <tuple>

namespace {

// Both the Windows port name and the link's file name, e.g. 3 gives "COM3".
QString linkName(int portNumber)
{
    return QStringLiteral("COM") + QString::number(portNumber);
}

} // namespace

QStringList PortLocator::orderedDevices(QStringList systemLocations)
{
    // The key is (group, number, path): ttyUSB is 0, ttyACM is 1, anything else is 2 with number
    // 0, so the rest fall back to path order; e.g. ttyS0, ttyACM0, ttyUSB10, ttyUSB2 sort as
    // ttyUSB2, ttyUSB10, ttyACM0, ttyS0.
    static const QRegularExpression usb(QStringLiteral("/tty(USB|ACM)(\\d+)$"));
    auto key = [](const QString& location) {
        const QRegularExpressionMatch m = usb.match(location);
        if (!m.hasMatch())
            return std::make_tuple(2, 0, location);
        return std::make_tuple(m.captured(1) == QLatin1String("USB") ? 0 : 1, m.captured(2).toInt(),
                               location);
    };
    // The path in the key makes two keys equal only for equal paths, so the order is fixed even
    // though std::sort is not stable.
    std::sort(systemLocations.begin(), systemLocations.end(),
              [&](const QString& a, const QString& b) { return key(a) < key(b); });
    return systemLocations;
}

QStringList PortLocator::numberedDevices(const QStringList& systemLocations) const
{
    QStringList devices;
    for (const QString& location : systemLocations) {
        // The kernel writes 0 (an unknown port type) for a legacy port with no UART behind it.
        QFile type(m_ttyClassFolder + QLatin1Char('/') + QFileInfo(location).fileName() +
                   QStringLiteral("/type"));
        // A device whose type file cannot be opened is kept; only a trimmed "0" drops it.
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0")
            continue;
        devices.append(location);
    }
    // Filtering comes before ordering, so positions count only the kept devices.
    return orderedDevices(devices);
}

QStringList PortLocator::presentDevices(const QList<QSerialPortInfo>& infos) const
{
    QStringList locations;
    for (const QSerialPortInfo& info : infos)
        locations.append(info.systemLocation());
    return numberedDevices(locations);
}

QString PortLocator::linkedDevice(int portNumber) const
{
    if (m_portsFolder.isEmpty())
        return {};
    // No ports folder means no links at all.
    const QString link = m_portsFolder + QLatin1Char('/') + linkName(portNumber);
    const QFileInfo info(link);
    // A dangling link still names the technician's choice: opening it fails, as it should.
    return info.exists() || info.isSymLink() ? link : QString();
}

QString PortLocator::deviceFor(int portNumber) const
{
    // Numbers below 1 give no device on any platform.
    if (portNumber < 1)
        return {};
#ifdef Q_OS_WIN
    return linkName(portNumber);
#else
    const QString linked = linkedDevice(portNumber);
    if (!linked.isEmpty())
        return linked;
    const QStringList devices = presentDevices(QSerialPortInfo::availablePorts());
    // Numbers are 1-based: with two devices present, port 1 is devices[0] and port 3 gives an
    // empty path.
    return portNumber <= devices.size() ? devices.at(portNumber - 1) : QString();
#endif
}

QString PortLocator::whyNoDevice(int portNumber) const
{
    if (portNumber < 1)
        return QStringLiteral("端口号无效");
    // The message always names the folder and the COM<n> name, together with the devices present
    // as numbered.
    const QStringList devices = presentDevices(QSerialPortInfo::availablePorts());
    const QString present =
        devices.isEmpty()
            ? QStringLiteral("系统中没有找到串口")
            : QStringLiteral("系统中的串口只有 %1 个：%2").arg(devices.size()).arg(devices.join(u'、'));
    return QStringLiteral("没有对应的串口设备（%1 中没有 %2；%3）")
        .arg(QDir::toNativeSeparators(m_portsFolder), linkName(portNumber), present);
}

std::vector<PortLocator::Port> PortLocator::ports() const
{
    std::vector<Port> ports;
#ifdef Q_OS_WIN
    return ports;
#else
    const QList<QSerialPortInfo> infos = QSerialPortInfo::availablePorts();
    const auto describedBy = [&](const QString& device, Port& port) {
        for (const QSerialPortInfo& info : infos) {
            if (info.systemLocation() == device) {
                port.maker = info.manufacturer();
                port.product = info.description();
                port.serialNumber = info.serialNumber();
            }
        }
    };
    const QStringList devices = presentDevices(infos);
    // At least 16 numbers, or as many as there are devices, and more if a link has a higher
    // number; with 3 devices and a link COM20, n runs from 1 to 20.
    int highest = std::max<int>(int(devices.size()), 16);
    // A link may give any number, also beyond the devices present.
    static const QRegularExpression linkPattern(QStringLiteral("^COM(\\d+)$"));
    if (!m_portsFolder.isEmpty()) {
        // QDir::System lists device nodes too, not only plain files and links.
        for (const QString& name : QDir(m_portsFolder).entryList(QDir::AllEntries | QDir::System)) {
            // "COM0", or digits too long for an int, give 0 and leave highest unchanged.
            if (const QRegularExpressionMatch m = linkPattern.match(name); m.hasMatch())
                highest = std::max(highest, m.captured(1).toInt());
        }
    }
    for (int n = 1; n <= highest; ++n) {
        Port port;
        port.number = n;
        // A link wins over position, as in deviceFor.
        port.path = linkedDevice(n);
        if (port.path.isEmpty()) {
            if (n > devices.size())
                continue;
            port.path = devices.at(n - 1);
        }
        const QFileInfo info(port.path);
        if (info.isSymLink()) {
            port.target = info.symLinkTarget();
            // Only a link to a pseudo-terminal gets a note; the lock holder is looked up by the
            // module mark for the link's own path.
            if (portcheck::isPseudoTerminal(port.target)) {
                const std::optional<portcheck::Process> module =
                    portcheck::lockHolder(portcheck::moduleMarkFor(port.path));
                port.note = module ? QStringLiteral("模拟继电器模块，%1").arg(module->described())
                                   : QStringLiteral("模拟继电器模块已不在运行");
            }
        }
        // The canonical path follows the whole chain of links, so an adapter reached through a
        // link still gets its maker and serial number; if several entries match, the last one
        // wins.
        describedBy(info.isSymLink() ? info.canonicalFilePath() : port.path, port);
        ports.push_back(port);
    }
    return ports;
#endif
}

QString PortLocator::describe(const Port& port)
{
    QString line = QStringLiteral("%1 → %2").arg(port.number).arg(QDir::toNativeSeparators(port.path));
    if (!port.target.isEmpty())
        line += QStringLiteral(" → ") + port.target;
    QStringList details;
    // Maker and product are shown once when they are the same text.
    for (const QString& detail : {port.maker, port.product})
        if (!detail.isEmpty() && !details.contains(detail))
            details.append(detail);
    if (!port.serialNumber.isEmpty())
        details.append(QStringLiteral("序列号 %1").arg(port.serialNumber));
    if (!port.note.isEmpty())
        details.append(port.note);
    if (!details.isEmpty())
        line += QStringLiteral("（%1）").arg(details.join(QStringLiteral("，")));
    return line;
}

QString PortLocator::describeMapping() const
{
#ifdef Q_OS_WIN
    return QStringLiteral("端口号 n 打开 COMn");
#else
    QStringList lines;
    for (const Port& port : ports())
        lines.append(describe(port));
    // This happens when no number leads anywhere.
    if (lines.isEmpty())
        return QStringLiteral("未找到串口设备");
    return lines.join(QLatin1Char('\n'));
#endif
}
