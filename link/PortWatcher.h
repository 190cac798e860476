#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class SerialPort;

// Watches for a lost port's device to come back, so that the port can be opened again with the
// same settings, and never on another device in its place. "The same device" is:
// - for a port reached through a link (the technician's ports/COM<n>, or a simulated module's
//   link): the same link, wherever it leads now, once what it leads to can be used (a module
//   started again on its link gets a new pseudo-terminal);
// - for a USB adapter: the same adapter, by its /dev/serial/by-id name or its serial number,
//   whatever number the system gives it when it comes back;
// - otherwise the same device path.
// It looks a few times a second, with a handful of file-system lookups each time.
class PortWatcher : public QObject
{
    Q_OBJECT
public:
    // How often it looks: well within the two seconds a technician waits for the port to
    // come back, at a cost too small to measure.
    static constexpr int intervalMs = 250;

    explicit PortWatcher(QObject* parent = nullptr);

    // Starts watching for what `path` stood for when it was opened; `device` is the device
    // it led to then.
    void watch(const QString& path, const QString& device);
    void stop();
    // Opens the port on the device that `returned`, with the settings it had; a device that is
    // back but cannot be opened yet is watched for further. True once the port is open.
    bool reopen(SerialPort& port, const QString& path);
    bool watching() const { return m_timer.isActive(); }

    // Test seam: where the by-id names of serial devices are looked up.
    void setByIdFolder(const QString& folder) { m_byIdFolder = folder; }

signals:
    // The device is back and can be used: open `path`.
    void returned(const QString& path);

private:
    void look();
    QString whereNow() const;

    QTimer m_timer;
    QString m_byIdFolder = QStringLiteral("/dev/serial/by-id");
    QString m_link;         // a link: it is watched, not its target
    QString m_byIdName;     // a USB adapter's stable name
    QString m_serialNumber; // or its serial number
    QString m_device;       // otherwise, the device itself
};
