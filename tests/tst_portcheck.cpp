// What stands behind a port's path before it is opened: a table of the things a technician's
// bench can hold in its place, each with the verdict and the words the technician reads.
#include "link/PortCheck.h"
#include "link/PortLocator.h"
#include "link/PortWatcher.h"
#include "link/PseudoTerminal.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

using portcheck::Verdict;

namespace {

// Marks the link as a running simulated module's, as the module does; null where the mark is
// taken already.
std::unique_ptr<QLockFile> moduleMark(const QString& link)
{
    auto mark = std::make_unique<QLockFile>(portcheck::lockFileFor(portcheck::moduleMarkFor(link)));
    return mark->tryLock(0) ? std::move(mark) : nullptr;
}

// A process that keeps `device` open, started through the shell so that the test names it.
class Holder
{
public:
    // `how`: "open" keeps the device open on its standard input; "session" makes it the
    // controlling terminal of a session of its own.
    Holder(const QString& how, const QString& device)
    {
        m_process.setStandardInputFile(device);
        if (how == QLatin1String("session"))
            // setsid makes the session and then becomes the program, keeping its process id.
            m_process.start(QStringLiteral("setsid"),
                            {QStringLiteral("--ctty"), QStringLiteral("sleep"), QStringLiteral("60")});
        else
            m_process.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        m_process.waitForStarted(10000);
    }
    ~Holder()
    {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

} // namespace

class PortCheckTest : public QObject
{
    Q_OBJECT
private slots:
    void whatStandsBehindThePath_data();
    void whatStandsBehindThePath();
    void anotherProcessHoldingItIsNamed_data();
    void anotherProcessHoldingItIsNamed();
    void lockFileFollowsTheSerialLayersConvention();
    void legacyPortsWithoutAUartGetNoNumber();
    void eachNumberIsDescribed();
    void theSameDeviceIsWaitedFor_data();
    void theSameDeviceIsWaitedFor();
};

void PortCheckTest::whatStandsBehindThePath_data()
{
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason"); // a piece of what the technician reads

    QTest::newRow("nothing there") << "missing" << int(Verdict::Missing) << "设备不存在";
    QTest::newRow("a link to nothing")
        << "dangling link" << int(Verdict::Missing) << "指向的 /dev/没有这个设备 不存在";
    QTest::newRow("a regular file") << "file" << int(Verdict::NotSerial) << "一个普通文件";
    QTest::newRow("a FIFO") << "fifo" << int(Verdict::NotSerial) << "一个管道（FIFO）";
    QTest::newRow("a folder") << "folder" << int(Verdict::NotSerial) << "一个文件夹";
    QTest::newRow("a pseudo-terminal, opened by its name") << "pty" << int(Verdict::Usable) << "";
    QTest::newRow("a module's link, the module running")
        << "marked link" << int(Verdict::Usable) << "";
    QTest::newRow("a module's link, the module gone")
        << "unmarked link" << int(Verdict::SimulatorGone) << "模拟继电器模块已不在运行";
}

void PortCheckTest::whatStandsBehindThePath()
{
    QFETCH(QString, what);
    QFETCH(int, verdict);
    QFETCH(QString, reason);

    QTemporaryDir folder;
    PseudoTerminal line;
    QVERIFY(line.isOpen());
    const QString path = folder.filePath(QStringLiteral("COM1"));
    std::unique_ptr<QLockFile> mark;
    if (what == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/没有这个设备"), path));
    } else if (what == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (what.endsWith(QLatin1String("link"))) {
        QVERIFY(QFile::link(line.slavePath(), path));
        if (what == QLatin1String("marked link")) {
            QVERIFY(mark = moduleMark(path));
        }
    }
    const QString examined = what == QLatin1String("pty") ? line.slavePath() : path;
    const portcheck::Finding found = portcheck::examine(examined);
    QCOMPARE(int(found.verdict), verdict);
    QVERIFY2(found.reason.contains(reason), qPrintable(found.reason));
    if (what.endsWith(QLatin1String("marked link")) || what == QLatin1String("pty"))
        QCOMPARE(found.device, line.slavePath());
}

void PortCheckTest::anotherProcessHoldingItIsNamed_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QString>("reason");
    QTest::newRow("open in another program")
        << "open" << int(Verdict::HeldByAnother) << "设备正被其他程序占用：sleep（进程 %1）";
    QTest::newRow("a session's terminal")
        << "session" << int(Verdict::SessionTerminal) << "这是sleep（进程 %1）的控制终端";
    QTest::newRow("locked by another program")
        << "lock" << int(Verdict::HeldByAnother) << "设备正被其他程序占用：sleep（进程 %1）";
}

void PortCheckTest::anotherProcessHoldingItIsNamed()
{
    QFETCH(QString, how);
    QFETCH(int, verdict);
    QFETCH(QString, reason);

    PseudoTerminal line;
    QVERIFY(line.isOpen());
    std::unique_ptr<Holder> holder;
    QString lockFile;
    if (how == QLatin1String("lock")) {
        // A lock such as the serial layer writes, naming a program that runs.
        holder = std::make_unique<Holder>(QStringLiteral("open"), QStringLiteral("/dev/null"));
        lockFile = portcheck::lockFileFor(line.slavePath());
        QFile file(lockFile);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(holder->pid()) + "\nsleep\n" +
                   QSysInfo::machineHostName().toUtf8() + "\n");
    } else {
        holder = std::make_unique<Holder>(how, line.slavePath());
    }
    const auto removeLock = qScopeGuard([&] {
        if (!lockFile.isEmpty())
            QFile::remove(lockFile);
    });
    const QString expected = reason.arg(holder->pid());
    portcheck::Finding found;
    // The child opens the device as it starts; the check sees it once it has.
    QTRY_VERIFY2_WITH_TIMEOUT((found = portcheck::examine(line.slavePath())).reason.contains(expected),
                              qPrintable(found.reason), 10000);
    QCOMPARE(int(found.verdict), verdict);
}

void PortCheckTest::lockFileFollowsTheSerialLayersConvention()
{
    // "/dev/" is left out and "/" becomes "_", in the first lock folder that can hold it.
    const QString lock = portcheck::lockFileFor(QStringLiteral("/dev/ttyUSB0"));
    QVERIFY2(lock.endsWith(QLatin1String("/LCK..ttyUSB0")), qPrintable(lock));
    QVERIFY(portcheck::lockFileFor(QStringLiteral("/dev/pts/3")).endsWith(QLatin1String("/LCK..pts_3")));
    QVERIFY(portcheck::lockFileFor(QStringLiteral("/tmp/ports/COM1"))
                .endsWith(QLatin1String("/LCK.._tmp_ports_COM1")));
    // A module's mark is named after its link however the link was spelled.
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("ports")));
    const QString direct = folder.filePath(QStringLiteral("ports/COM1"));
    const QString roundabout = folder.filePath(QStringLiteral("ports/../ports/COM1"));
    QCOMPARE(portcheck::moduleMarkFor(roundabout), portcheck::moduleMarkFor(direct));
}

void PortCheckTest::legacyPortsWithoutAUartGetNoNumber()
{
    // The kernel's description of its terminals: ttyS0 has no UART (type 0), ttyS1 has one.
    QTemporaryDir sys;
    for (const auto& [name, type] : {std::pair{"ttyS0", "0\n"}, std::pair{"ttyS1", "4\n"}}) {
        QDir().mkpath(sys.filePath(QString::fromLatin1(name)));
        QFile file(sys.filePath(QStringLiteral("%1/type").arg(QString::fromLatin1(name))));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(type);
    }
    const PortLocator locator(QString(), sys.path());
    QCOMPARE(locator.numberedDevices({"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyACM0", "/dev/ttyUSB1"}),
             (QStringList{"/dev/ttyUSB1", "/dev/ttyACM0", "/dev/ttyS1"}));
}

void PortCheckTest::eachNumberIsDescribed()
{
    PortLocator::Port adapter;
    adapter.number = 2;
    adapter.path = QStringLiteral("/dev/ttyUSB0");
    adapter.maker = QStringLiteral("FTDI");
    adapter.product = QStringLiteral("FT232R USB UART");
    adapter.serialNumber = QStringLiteral("A50285BI");
    QCOMPARE(PortLocator::describe(adapter),
             QStringLiteral("2 → /dev/ttyUSB0（FTDI，FT232R USB UART，序列号 A50285BI）"));

    // Simulated modules' links: one whose module runs, one left behind.
    QTemporaryDir folder;
    PseudoTerminal running;
    PseudoTerminal ended;
    QVERIFY(QFile::link(running.slavePath(), folder.filePath(QStringLiteral("COM1"))));
    QVERIFY(QFile::link(ended.slavePath(), folder.filePath(QStringLiteral("COM20"))));
    const std::unique_ptr<QLockFile> mark = moduleMark(folder.filePath(QStringLiteral("COM1")));
    QVERIFY(mark);
    const QString mapping = PortLocator(folder.path()).describeMapping();
    QVERIFY2(mapping.contains(QStringLiteral("1 → %1 → %2（模拟继电器模块，%3（进程 %4））")
                                  .arg(folder.filePath(QStringLiteral("COM1")), running.slavePath(),
                                       QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15))
                                  .arg(QCoreApplication::applicationPid())),
             qPrintable(mapping));
    QVERIFY2(mapping.contains(QStringLiteral("20 → %1 → %2（模拟继电器模块已不在运行）")
                                  .arg(folder.filePath(QStringLiteral("COM20")), ended.slavePath())),
             qPrintable(mapping));
    // A number that leads nowhere says where it was looked for.
    const QString why = PortLocator(folder.path()).whyNoDevice(7);
    QVERIFY2(why.contains(folder.path()) && why.contains(QStringLiteral("COM7")), qPrintable(why));
}

void PortCheckTest::theSameDeviceIsWaitedFor_data()
{
    QTest::addColumn<QString>("reachedBy");
    QTest::newRow("a simulated module's link") << "module link";
    QTest::newRow("a USB adapter's stable name") << "by-id";
}

void PortCheckTest::theSameDeviceIsWaitedFor()
{
    QFETCH(QString, reachedBy);

    QTemporaryDir folder;
    const QString link = folder.filePath(reachedBy == QLatin1String("by-id")
                                             ? QStringLiteral("usb-FTDI_FT232R_A50285BI-if00-port0")
                                             : QStringLiteral("COM1"));
    // The line as it was opened, then gone: the module ended, the adapter was pulled.
    auto before = std::make_unique<PseudoTerminal>();
    QVERIFY(QFile::link(before->slavePath(), link));
    std::unique_ptr<QLockFile> mark = moduleMark(link);
    QVERIFY(mark);
    PortWatcher watcher;
    watcher.setByIdFolder(folder.path());
    QSignalSpy returned(&watcher, &PortWatcher::returned);
    watcher.watch(reachedBy == QLatin1String("by-id") ? before->slavePath() : link,
                  before->slavePath());
    mark.reset();
    before.reset();
    // The system takes an adapter's name away; a module's link stays behind it. A terminal that
    // takes the old number meanwhile is no reason to open anything.
    if (reachedBy == QLatin1String("by-id"))
        QFile::remove(link);
    PseudoTerminal someoneElse;
    QTest::qWait(3 * PortWatcher::intervalMs);
    QCOMPARE(returned.count(), 0);

    // It comes back on a new pseudo-terminal, under the same name.
    PseudoTerminal after;
    QFile::remove(link);
    QVERIFY(QFile::link(after.slavePath(), link));
    const std::unique_ptr<QLockFile> newMark = moduleMark(link);
    QVERIFY(newMark);
    QTRY_COMPARE_WITH_TIMEOUT(returned.count(), 1, 10000);
    const QString expected = reachedBy == QLatin1String("by-id") ? after.slavePath() : link;
    QCOMPARE(returned.first().first().toString(), expected);
    QVERIFY(!watcher.watching());
}

QTEST_GUILESS_MAIN(PortCheckTest)
#include "tst_portcheck.moc"
