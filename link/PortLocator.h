#pragma once

#include <QString>
#include <QStringList>

#include <vector>

class QSerialPortInfo;

// Which device a port number typed by the technician opens.
//
// On Windows port n is COMn. Elsewhere, port n is the device or link named "COM<n>" in the
// folder `portsFolder` when there is one; otherwise the n-th serial port present, USB
// adapters first (ttyUSB*, then ttyACM*, each in number order), then the others by name.
// Legacy ports the kernel knows no UART for (their type is "unknown") are no ports: they
// exist on most PCs with nothing wired to them, and a number must never land on nothing.
class PortLocator
{
public:
    // `ttyClassFolder` is where the kernel describes its terminals (a test gives its own).
    explicit PortLocator(QString portsFolder,
                         QString ttyClassFolder = QStringLiteral("/sys/class/tty"))
        : m_portsFolder(std::move(portsFolder)), m_ttyClassFolder(std::move(ttyClassFolder))
    {
    }

    QString deviceFor(int portNumber) const;
    // Why a port number leads to no device, naming the folder and the rule looked at.
    QString whyNoDevice(int portNumber) const;

    // What one number opens, for the technician.
    struct Port
    {
        int number = 0;
        QString path;   // the device, or the link in the ports folder
        QString target; // where a link leads
        QString maker;  // USB adapters: maker, product and serial number, where they tell
        QString product;
        QString serialNumber;
        QString note; // a simulated module's link: the module and its process, or that it ended
    };
    std::vector<Port> ports() const;
    // One line per port number that leads somewhere, for the port box's tooltip and relayctl.
    QString describeMapping() const;
    static QString describe(const Port& port);

    // The order in which present devices are numbered.
    static QStringList orderedDevices(QStringList systemLocations);
    // The present devices as numbered: legacy ports without a UART left out, then ordered.
    QStringList numberedDevices(const QStringList& systemLocations) const;

private:
    QString linkedDevice(int portNumber) const;
    QStringList presentDevices(const QList<QSerialPortInfo>& infos) const;
    QString m_portsFolder;
    QString m_ttyClassFolder;
};
