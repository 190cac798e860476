// The installed copy: cmake --install into a temporary prefix, the desktop entries and the
// metainfo validated, and the installed programs started as a user would, keeping their work
// in the per-user folder of a temporary home.
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

struct Run
{
    int exitCode = -1;
    QString output;
};

Run run(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

// Waits until the process catches `signal`, which the programs do once they are up.
bool catches(const QProcess& process, int signal, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    const QString status = QStringLiteral("/proc/%1/status").arg(process.processId());
    while (!deadline.hasExpired()) {
        QFile file(status);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray text = file.readAll();
            const int at = text.indexOf("SigCgt:");
            if (at >= 0 &&
                (text.mid(at + 7, 17).trimmed().toULongLong(nullptr, 16) >> (signal - 1)) & 1)
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}

} // namespace

class InstallTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void installsWhatADesktopExpects();
    void desktopEntriesAndMetainfoValidate();
    void installedWindowKeepsItsWorkPerUser();
    void installedCommandLineProgramsRun();

private:
    QTemporaryDir m_root;
    QString m_prefix; // the installed /usr, inside the temporary root
    QTemporaryDir m_home;
    QProcessEnvironment m_user;
};

void InstallTest::initTestCase()
{
    QVERIFY(m_root.isValid() && m_home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DESTDIR"), m_root.path());
    const Run install = run(QStringLiteral(CMAKE_COMMAND),
                            {QStringLiteral("--install"), QStringLiteral(BUILD_DIR),
                             QStringLiteral("--prefix"), QStringLiteral("/usr")},
                            environment);
    QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    m_prefix = m_root.filePath(QStringLiteral("usr"));

    // A user with nothing yet: a fresh home, no configuration folder of their own.
    m_user = QProcessEnvironment::systemEnvironment();
    m_user.insert(QStringLiteral("HOME"), m_home.path());
    m_user.remove(QStringLiteral("XDG_CONFIG_HOME"));
    m_user.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

void InstallTest::installsWhatADesktopExpects()
{
    const QStringList expected = {
        QStringLiteral("bin/relaytool"),
        QStringLiteral("bin/relayctl"),
        QStringLiteral("bin/relaysim"),
        QStringLiteral("share/applications/relaytool.desktop"),
        QStringLiteral("share/applications/relaysim.desktop"),
        QStringLiteral("share/icons/hicolor/256x256/apps/relaytool.png"),
        QStringLiteral("share/icons/hicolor/scalable/apps/relaytool.svg"),
        QStringLiteral("share/metainfo/invalid.relaytool.RelayTool.metainfo.xml"),
        QStringLiteral("share/man/man1/relaytool.1.gz"),
        QStringLiteral("share/man/man1/relayctl.1.gz"),
        QStringLiteral("share/man/man1/relaysim.1.gz"),
        QStringLiteral("share/doc/relaytool/copyright"),
    };
    for (const QString& path : expected)
        QVERIFY2(QFileInfo::exists(QDir(m_prefix).filePath(path)), qPrintable(path));
    // The icon is the window's own 256 x 256 picture.
    const QImage icon(
        QDir(m_prefix).filePath(QStringLiteral("share/icons/hicolor/256x256/apps/relaytool.png")));
    QCOMPARE(icon.size(), QSize(256, 256));
    // Nothing of the build folder's own work comes along.
    QVERIFY(!QFileInfo::exists(QDir(m_prefix).filePath(QStringLiteral("bin/配置.tvk"))));
    QVERIFY(!QFileInfo::exists(QDir(m_prefix).filePath(QStringLiteral("bin/ports"))));
}

void InstallTest::desktopEntriesAndMetainfoValidate()
{
    for (const char* entry : {"relaytool.desktop", "relaysim.desktop"}) {
        const Run validate = run(QStringLiteral("desktop-file-validate"),
                                 {QDir(m_prefix).filePath(QStringLiteral("share/applications/") +
                                                          QString::fromUtf8(entry))});
        QVERIFY2(validate.exitCode == 0, qPrintable(validate.output));
    }
    const Run metainfo = run(QStringLiteral("appstreamcli"),
                             {QStringLiteral("validate"), QStringLiteral("--no-net"),
                              QDir(m_prefix).filePath(QStringLiteral(
                                  "share/metainfo/invalid.relaytool.RelayTool.metainfo.xml"))});
    QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.output));
}

void InstallTest::installedWindowKeepsItsWorkPerUser()
{
    QProcess window;
    window.setProcessEnvironment(m_user);
    window.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    window.start(QDir(m_prefix).filePath(QStringLiteral("bin/relaytool")), {});
    QVERIFY(window.waitForStarted());
    QVERIFY(catches(window, SIGTERM, 60000));
    ::kill(pid_t(window.processId()), SIGTERM);
    QVERIFY(window.waitForFinished(60000));
    QCOMPARE(window.exitStatus(), QProcess::NormalExit);
    QCOMPARE(window.exitCode(), 0);

    // The table was saved in the user's folder, and nothing was written beside the program,
    // although the temporary prefix could have been written.
    const QString perUser = m_home.filePath(QStringLiteral(".config/relaytool/relaytool/配置.tvk"));
    QVERIFY2(QFileInfo(perUser).isFile(), qPrintable(perUser));
    QVERIFY(!QFileInfo::exists(QDir(m_prefix).filePath(QStringLiteral("bin/配置.tvk"))));

    // relayctl reads the same folder for its ports.
    const Run ports = run(QDir(m_prefix).filePath(QStringLiteral("bin/relayctl")),
                          {QStringLiteral("ports")}, m_user);
    QCOMPARE(ports.exitCode, 0);
    QVERIFY2(
        ports.output.contains(m_home.filePath(QStringLiteral(".config/relaytool/relaytool/ports"))),
        qPrintable(ports.output));
}

void InstallTest::installedCommandLineProgramsRun()
{
    const Run help = run(QDir(m_prefix).filePath(QStringLiteral("bin/relayctl")),
                         {QStringLiteral("--help")}, m_user);
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.output.contains(QStringLiteral("relayctl write")));

    // The simulated module, as the menu starts it but headless: port 1 of the user's folder.
    QProcess module;
    module.setProcessEnvironment(m_user);
    module.start(QDir(m_prefix).filePath(QStringLiteral("bin/relaysim")),
                 {QStringLiteral("--headless"), QStringLiteral("--port"), QStringLiteral("1")});
    QVERIFY(module.waitForStarted());
    QVERIFY(module.waitForReadyRead(60000));
    const QByteArray ready = module.readLine();
    QVERIFY2(ready.contains("\"event\":\"ready\""), ready.constData());
    const QString link = m_home.filePath(QStringLiteral(".config/relaytool/relaytool/ports/COM1"));
    QVERIFY(QFileInfo(link).isSymLink());
    module.terminate();
    QVERIFY(module.waitForFinished(60000));
    QCOMPARE(module.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink()); // taken away again
}

QTEST_GUILESS_MAIN(InstallTest)
#include "tst_install.moc"
