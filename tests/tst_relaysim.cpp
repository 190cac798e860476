// The tool and the real simulated relay module on the two ends of one pseudo-terminal: what
// the technician's file holds is what the module learns, and what the module answers shows in
// the tool's log; the module's link, its options, and the module under a flood. The model
// itself is tested in-process, in virtual time (tst_simmodel).
#include "app/FrameCapture.h"
#include "app/LearningTable.h"
#include "app/ReceiveMonitor.h"
#include "common/GbkText.h"
#include "common/LearningAreas.h"
#include "link/SerialPort.h"
#include "support/LineLoad.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <csignal>
#include <functional>
#include <map>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Generous, because the machine may be busy; only the waits for the module's events use it.
constexpr int eventTimeoutMs = 30000;

// relaysim run headless: its JSON lines, read as they come.
class SimulatedModule
{
public:
    using Match = std::function<bool(const QJsonObject&)>;

    explicit SimulatedModule(const QStringList& arguments)
    {
        m_process.setProgram(QStringLiteral(RELAYSIM_PATH));
        m_process.setArguments(QStringList{QStringLiteral("--headless")} + arguments);
        // A test that crashes must not leave modules running.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { takeLines(); });
        m_process.start();
    }

    ~SimulatedModule()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000))
                m_process.kill();
        }
    }

    // The next event of this name, after those of the name already taken, that matches; an
    // empty object when none came in time.
    QJsonObject next(const QString& name, const Match& match = {})
    {
        qsizetype& cursor = m_cursors[name];
        QJsonObject found;
        const bool arrived = QTest::qWaitFor(
            [&] {
                takeLines();
                for (; cursor < qsizetype(m_events.size()); ++cursor) {
                    const QJsonObject& e = m_events[std::size_t(cursor)];
                    if (e.value(QStringLiteral("event")).toString() == name &&
                        (!match || match(e))) {
                        found = e;
                        ++cursor;
                        return true;
                    }
                }
                return m_process.state() == QProcess::NotRunning;
            },
            eventTimeoutMs);
        if (!arrived || found.isEmpty())
            qWarning().noquote() << "no" << name << "event; the module said:\n" << transcript();
        return found;
    }

    // Every event of this name so far.
    QList<QJsonObject> all(const QString& name)
    {
        takeLines();
        QList<QJsonObject> named;
        for (const QJsonObject& e : m_events)
            if (e.value(QStringLiteral("event")).toString() == name)
                named.append(e);
        return named;
    }

    // A line on the module's standard input.
    void command(const QByteArray& line) { m_process.write(line + '\n'); }

    QString device()
    {
        return next(QStringLiteral("ready")).value(QStringLiteral("device")).toString();
    }
    QProcess& process() { return m_process; }

    QString transcript()
    {
        QString text = QString::fromUtf8(m_process.readAllStandardError());
        for (const QJsonObject& e : m_events)
            text += QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact)) + u'\n';
        return text;
    }

private:
    void takeLines()
    {
        while (m_process.canReadLine())
            m_events.push_back(QJsonDocument::fromJson(m_process.readLine()).object());
    }

    QProcess m_process;
    std::vector<QJsonObject> m_events;
    std::map<QString, qsizetype> m_cursors;
};

QString field(const QJsonObject& e, const char* key)
{
    const QJsonValue v = e.value(QLatin1String(key));
    return v.isDouble() ? QString::number(v.toInt()) : v.toString();
}

// One learned slot as "entry kind relay parameter data", so that a difference reads plainly.
QString slotText(const QJsonObject& e)
{
    return QStringLiteral("%1 %2 %3 %4 %5")
        .arg(field(e, "entry"), field(e, "kind"), field(e, "relay"), field(e, "parameter"),
             field(e, "data"));
}

// The learned slots, one after the other; a whole text, so that a failure shows all of them.
QString tableText(const QJsonObject& table)
{
    QStringList learned;
    for (const QJsonValue& v : table.value(QStringLiteral("entries")).toArray())
        learned.append(slotText(v.toObject()));
    return learned.join(QStringLiteral("; "));
}

QString tableText(const QStringList& learned)
{
    return learned.join(QStringLiteral("; "));
}

// The tool's window with the simulated module as port 2 (the fixture's own bus is port 1).
struct ToolAndModule
{
    explicit ToolAndModule(const QStringList& moduleArguments = {})
        : module(QStringList{QStringLiteral("--link"), portsLink()} + moduleArguments)
    {
    }

    QString portsLink() const { return tool.folder.filePath(QStringLiteral("ports/COM2")); }

    bool connect() { return !module.device().isEmpty() && tool.openPort(QStringLiteral("2")); }

    // Sends a text from the test box; the module has taken it once its frame is reported.
    bool sendTest(const QString& text)
    {
        tool.find<QLineEdit>(QStringLiteral("编辑框5"))->setText(text);
        tool.click(QStringLiteral("按钮13"));
        QString hex = text;
        hex.remove(u' ');
        return !module
                    .next(QStringLiteral("frame"),
                          [&](const QJsonObject& e) { return field(e, "hex") == hex; })
                    .isEmpty();
    }

    // Writes one page and answers the module's table after it.
    QJsonObject writePage(const char* button)
    {
        tool.click(QString::fromUtf8(button));
        return module.next(QStringLiteral("table"));
    }

    WindowFixture tool;
    SimulatedModule module;
};

const char* const pageButton[] = {nullptr, "按钮001", "按钮9", "按钮12"};

// An entry as the technician's file holds it, and what the module must learn from it.
struct FileEntry
{
    int entry;
    const char* relay; // the stored selector values, as text
    const char* function;
    QString data;
    QString learned; // "kind relay parameter data", empty when the entry is left out
};

// A configuration file written by hand, in GBK, with CR LF lines.
QByteArray configurationFile(const QList<FileEntry>& entries)
{
    QString text;
    const struct
    {
        const char16_t* learning::Area::*section;
        const char* key;
        std::function<QString(const FileEntry&)> value;
    } kinds[] = {
        {&learning::Area::dataSection, "数据", [](const FileEntry& e) { return e.data; }},
        {&learning::Area::relaySection, "继电器框",
         [](const FileEntry& e) { return QString::fromLatin1(e.relay); }},
        {&learning::Area::functionSection, "功能配置框",
         [](const FileEntry& e) { return QString::fromLatin1(e.function); }},
    };
    for (const auto& kind : kinds) {
        for (int area = 1; area <= learning::areaCount; ++area) {
            text += QStringLiteral("[%1]\r\n")
                        .arg(QString::fromUtf16(learning::area(area).*kind.section));
            for (const FileEntry& e : entries) {
                if (learning::areaOfEntry(e.entry) == area)
                    text += QStringLiteral("%1%2=%3\r\n")
                                .arg(QString::fromUtf8(kind.key))
                                .arg(e.entry, 2, 10, QLatin1Char('0'))
                                .arg(kind.value(e));
            }
        }
    }
    return gbk::encode(text);
}

} // namespace

class RelaySimTest : public QObject
{
    Q_OBJECT
private slots:
    void theFileIsLearnedAndTheModuleAnswersInTheLog();
    void aPanelKeyIsLearnedWithoutTypingHex();
    void linkComesAndGoesWithTheModule_data();
    void linkComesAndGoesWithTheModule();
    void stopRightAfterTheLinkAppearsTakesItAway();
    void aHeadlessModuleWithNobodyReadingEnds();
    void takenPathsAndBadOptionsAreRefused_data();
    void takenPathsAndBadOptionsAreRefused();
    void underAFloodMemoryStaysBoundedAndItEnds();
    void aModuleStartedAgainOnItsLinkIsReconnected_data();
    void aModuleStartedAgainOnItsLinkIsReconnected();
};

// Every kind of entry, from a file written by hand; a trigger sent from the tool whose answer
// shows in its receive log; a panel key pressed on the module's standard input.
void RelaySimTest::theFileIsLearnedAndTheModuleAnswersInTheLog()
{
    const QString fullWidthBlank = QStringLiteral("\u3000");
    const QList<FileEntry> entries = {
        {1, "1", "0", QStringLiteral("0A") + fullWidthBlank + QStringLiteral("1B"),
         QStringLiteral("1 switch 1 0 0A1B")},
        {2, "16", "1", QStringLiteral("A1"), QStringLiteral("2 switch 16 1 A1")},
        {3, "2", "2", QStringLiteral("B2"), QStringLiteral("3 toggle 2 255 B2")},
        {4, "3", "3", QStringLiteral("C3"), QStringLiteral("4 jog 3 255 C3")},
        // Scenes, chosen with either selector.
        {5, "17", "1", QStringLiteral("01 00 FF FF FF FF FF FF D5"),
         QStringLiteral("5 scene 255 255 0100FFFFFFFFFFFFD5")},
        {6, "4", "4", QStringLiteral("E6"), QStringLiteral("6 scene 255 255 E6")},
        // Left out: no relay, or no data; blanks only (kept in the file by quotes) are data
        // of no bytes.
        {7, "0", "1", QStringLiteral("F7"), {}},
        {8, "5", "1", {}, {}},
        {9, "6", "1", QStringLiteral("\"  \""), QStringLiteral("9 switch 6 1 ")},
        // The module's first panel key.
        {41, "5", "1", QStringLiteral("5A 01 01 A5"), QStringLiteral("41 switch 5 1 5A0101A5")},
        {83, "16", "1", QStringLiteral("AA BB"), QStringLiteral("83 feedback 16 1 AABB")},
        {84, "16", "1", QStringLiteral("DD"), QStringLiteral("84 feedback 16 1 DD")},
        {122, "0", "1", QStringLiteral("11"), {}},
        {123, "5", "1", QStringLiteral("7B"), QStringLiteral("123 feedback 5 1 7B")},
    };

    ToolAndModule t;
    QVERIFY(t.connect());
    const QString file = t.tool.folder.filePath(QStringLiteral("every kind.tvkcf"));
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(configurationFile(entries));
    out.close();
    t.tool.dialogs.chooseNext(file);
    t.tool.click(QStringLiteral("按钮003"));

    QStringList expected;
    for (const FileEntry& e : entries)
        if (!e.learned.isEmpty())
            expected.append(e.learned);
    t.writePage(pageButton[1]);
    const QJsonObject table = t.writePage(pageButton[3]);
    std::sort(expected.begin(), expected.end(), [](const QString& a, const QString& b) {
        return a.section(u' ', 0, 0).toInt() < b.section(u' ', 0, 0).toInt();
    });
    QCOMPARE(tableText(table), tableText(expected));
    QCOMPARE(t.module.all(QStringLiteral("refused")).size(), 0);

    // The tool's test send switches relay 16 on; both of its answers reach the tool's log,
    // in entry order. Only the bytes are compared: where the log's lines end, and whether the
    // echo of the test send comes before the answers, depends on how soon the tool's event
    // loop looks.
    const ReceiveMonitor& log = t.tool.window->receiveMonitor();
    const QString done = QStringLiteral("发送完成！");
    const auto sinceLastWrite = [&] {
        QString bytes = log.logText().section(done, -1);
        bytes.remove(QRegularExpression(QStringLiteral("\\s")));
        return bytes;
    };
    QVERIFY(t.sendTest(QStringLiteral("A1")));
    QCOMPARE(field(t.module.next(QStringLiteral("feedback")), "hex"), QStringLiteral("AABB"));
    QCOMPARE(field(t.module.next(QStringLiteral("feedback")), "hex"), QStringLiteral("DD"));
    const auto answers = [&] { return sinceLastWrite().remove(QStringLiteral("A1")); };
    QTRY_VERIFY2_WITH_TIMEOUT(answers() == QStringLiteral("AABBDD"), qPrintable(log.logText()),
                              eventTimeoutMs);

    // Key 1 of the module's panel: its frame reaches the tool, and the module switches
    // relay 5 on, as the entry learned from the file says, and answers.
    t.module.command("press 1");
    const QJsonObject pressed = t.module.next(QStringLiteral("pressed"));
    QCOMPARE(field(pressed, "hex"), QStringLiteral("5A0101A5"));
    QCOMPARE(field(pressed, "key"), QStringLiteral("1"));
    const QJsonObject relay = t.module.next(
        QStringLiteral("relay"), [](const QJsonObject& e) { return field(e, "relay") == "5"; });
    QCOMPARE(field(relay, "cause"), QStringLiteral("entry 41"));
    QTRY_VERIFY2_WITH_TIMEOUT(answers().endsWith(QStringLiteral("AABBDD5A0101A57B")),
                              qPrintable(log.logText()), eventTimeoutMs);

    t.module.command("press 9");
    QCOMPARE(field(t.module.next(QStringLiteral("bad-command")), "line"),
             QStringLiteral("press 9"));
}

// Two panel keys pressed on the module become entries' data without a digit typed: key 2's frame
// taken from the receive log into the box that last had the focus, key 1's captured by the box
// armed with F7. Written, each key switches the module's relay.
void RelaySimTest::aPanelKeyIsLearnedWithoutTypingHex()
{
    ToolAndModule t({QStringLiteral("--key"), QStringLiteral("5A 07 21 A5"), QStringLiteral("--key"),
                     QStringLiteral("5A 07 22 A5")});
    QVERIFY(t.connect());
    LearningTable& table = t.tool.window->learningTable();
    FrameCapture& capture = t.tool.window->frameCapture();
    const ReceiveMonitor& monitor = t.tool.window->receiveMonitor();
    const auto pressed = [&](const QByteArray& command, const QString& hex, const QString& line) {
        t.module.command(command);
        QCOMPARE(field(t.module.next(QStringLiteral("pressed")), "hex"), hex);
        QTRY_VERIFY2_WITH_TIMEOUT(monitor.logText().contains(line + QStringLiteral(" \r\n")),
                                  qPrintable(monitor.logText()), eventTimeoutMs);
    };

    // From the log.
    QLineEdit* second = table.dataBox(2);
    QVERIFY(QTest::qWaitForWindowActive(t.tool.window.get()));
    second->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(capture.lastEntry(), 2);
    pressed("press 2", QStringLiteral("5A0722A5"), QStringLiteral("5A 07 22 A5"));
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(second->text(), QString());
    auto* log = t.tool.find<QPlainTextEdit>(QStringLiteral("编辑框4"));
    QTextBlock line = log->document()->begin();
    while (line.isValid() && line.text() != QLatin1String("5A 07 22 A5 "))
        line = line.next();
    QVERIFY(line.isValid());
    std::unique_ptr<QMenu> menu(capture.logMenu(log->cursorRect(QTextCursor(line)).center()));
    QAction* use = menu->findChild<QAction*>(QStringLiteral("useLineAction"));
    QVERIFY(use);
    QCOMPARE(use->text(), QStringLiteral("用作第2条的数据"));
    use->trigger();
    QCOMPARE(second->text(), QStringLiteral("5A 07 22 A5"));

    // Captured by the armed box; the other box keeps its text.
    QLineEdit* first = table.dataBox(1);
    QTest::keyClick(first, Qt::Key_F7);
    QCOMPARE(capture.armedBox(), first);
    pressed("press 1", QStringLiteral("5A0721A5"), QStringLiteral("5A 07 21 A5"));
    if (QTest::currentTestFailed())
        return;
    QTRY_COMPARE_WITH_TIMEOUT(first->text(), QStringLiteral("5A 07 21 A5"), eventTimeoutMs);
    QCOMPARE(second->text(), QStringLiteral("5A 07 22 A5"));

    for (int entry : {1, 2}) {
        table.relaySelector(entry)->setCurrentIndex(entry);  // "第N路"
        table.functionSelector(entry)->setCurrentIndex(1); // "开"
    }
    QCOMPARE(tableText(t.writePage(pageButton[1])),
             QStringLiteral("1 switch 1 1 5A0721A5; 2 switch 2 1 5A0722A5"));

    for (const char* key : {"1", "2"}) {
        t.module.command(QByteArray("press ") + key);
        const QJsonObject relay = t.module.next(QStringLiteral("relay"), [&](const QJsonObject& e) {
            return field(e, "relay") == QLatin1String(key);
        });
        QVERIFY(relay.value(QStringLiteral("on")).toBool());
        QCOMPARE(field(relay, "cause"), QStringLiteral("entry ") + QLatin1String(key));
    }
}

void RelaySimTest::linkComesAndGoesWithTheModule_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("before"); // what the path held: nothing, or a dangling link's target
    QTest::addColumn<QString>("after");  // what it holds once the module has ended
    QTest::newRow("SIGTERM, over a leftover") << int(SIGTERM) << "/dev/pts/999999" << QString();
    QTest::newRow("SIGHUP, over an unplugged adapter") << int(SIGHUP) << "/dev/ttyUSB999"
                                                       << "/dev/ttyUSB999";
}

void RelaySimTest::linkComesAndGoesWithTheModule()
{
    QFETCH(int, signal);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("ports/COM1"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("ports"))));
    QVERIFY(QFile::link(before, link));
    SimulatedModule module({QStringLiteral("--link"), link});
    const QJsonObject ready = module.next(QStringLiteral("ready"));
    QCOMPARE(field(ready, "link"), link);
    QCOMPARE(QFileInfo(link).symLinkTarget(), field(ready, "device"));
    QVERIFY(QFileInfo(link).exists());

    QCOMPARE(::kill(pid_t(module.process().processId()), signal), 0);
    QVERIFY(!module.next(QStringLiteral("stopping")).isEmpty());
    // It may have ended already while its last lines were read.
    QVERIFY(module.process().state() == QProcess::NotRunning ||
            module.process().waitForFinished(eventTimeoutMs));
    QCOMPARE(module.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(module.process().exitCode(), 0);
    QCOMPARE(QFileInfo(link).symLinkTarget(), after);
    QCOMPARE(QFileInfo(link).isSymLink(), !after.isEmpty());
}

// A stop request that comes the moment the link appears, while the module is still getting
// ready, still takes the link away.
void RelaySimTest::stopRightAfterTheLinkAppearsTakesItAway()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    for (int round = 0; round < 3; ++round) {
        QProcess module;
        module.start(QStringLiteral(RELAYSIM_PATH),
                     {QStringLiteral("--headless"), QStringLiteral("--link"), link});
        QVERIFY(module.waitForStarted(eventTimeoutMs));
        QDeadlineTimer deadline(eventTimeoutMs);
        while (!QFileInfo(link).isSymLink() && module.state() == QProcess::Running &&
               !deadline.hasExpired())
            QThread::usleep(200);
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(::kill(pid_t(module.processId()), SIGTERM), 0);
        QVERIFY(module.waitForFinished(eventTimeoutMs));
        QCOMPARE(module.exitStatus(), QProcess::NormalExit);
        QVERIFY2(!QFileInfo(link).isSymLink(), qPrintable(QStringLiteral("round %1").arg(round)));
    }
}

// A headless module whose reader is gone before its first line ends by itself, link and all.
void RelaySimTest::aHeadlessModuleWithNobodyReadingEnds()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    QProcess module;
    module.setChildProcessModifier([] {
        int ends[2];
        if (::pipe(ends) == 0) {
            ::close(ends[0]);
            ::dup2(ends[1], STDOUT_FILENO);
            ::close(ends[1]);
        }
    });
    module.start(QStringLiteral(RELAYSIM_PATH),
                 {QStringLiteral("--headless"), QStringLiteral("--link"), link});
    QVERIFY(module.waitForFinished(eventTimeoutMs));
    QCOMPARE(module.exitStatus(), QProcess::NormalExit);
    QVERIFY(!QFileInfo(link).isSymLink());
}

// Refusals before anything starts: no ready event, a non-zero exit, and a message that says
// why. (The link's every case is tested in-process.)
void RelaySimTest::takenPathsAndBadOptionsAreRefused_data()
{
    QTest::addColumn<bool>("fileThere"); // a file of the technician's at the link's path
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("a file where the link goes") << true << QStringList() << "is not a link";
    QTest::newRow("12 relays") << false
                               << QStringList{QStringLiteral("--relays"), QStringLiteral("12")}
                               << "--relays";
    QTest::newRow("a key that is no hex")
        << false << QStringList{QStringLiteral("--key"), QStringLiteral("5A 0G")}
        << "--key 1: \"5A 0G\" is not hex bytes";
    QStringList seventeenKeys;
    for (int key = 1; key <= 17; ++key)
        seventeenKeys << QStringLiteral("--key")
                      << QStringLiteral("5A 02 %1").arg(key, 2, 10, QLatin1Char('0'));
    QTest::newRow("17 keys") << false << seventeenKeys << "at most 16 keys";
}

void RelaySimTest::takenPathsAndBadOptionsAreRefused()
{
    QFETCH(bool, fileThere);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("COM1"));
    const QByteArray notes = "the technician's own\n";
    if (fileThere) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(notes);
    }

    QProcess module;
    module.start(QStringLiteral(RELAYSIM_PATH),
                 QStringList{QStringLiteral("--headless"), QStringLiteral("--link"), path} +
                     options);
    QVERIFY(module.waitForFinished(eventTimeoutMs));
    QCOMPARE(module.exitStatus(), QProcess::NormalExit);
    QVERIFY(module.exitCode() != 0);
    QCOMPARE(module.readAllStandardOutput(), QByteArray()); // no ready event
    const QString said = QString::fromLocal8Bit(module.readAllStandardError());
    QVERIFY2(said.contains(message), qPrintable(said));
    // Whatever was there is untouched, and nothing was made.
    QCOMPARE(QFileInfo(path).isSymLink(), false);
    QCOMPARE(QFileInfo::exists(path), fileThere);
    if (fileThere) {
        QVERIFY2(said.contains(path), qPrintable(said));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), notes);
    }
}

// The module with its window, under random bytes as fast as the line takes them, now and
// then with a pause that ends a frame: its memory stays bounded, and it ends on SIGTERM,
// link and all. How soon it ends is shown by bench_relaysim; here the bound is generous and
// the time seen is reported.
void RelaySimTest::underAFloodMemoryStaysBoundedAndItEnds()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    QProcess module;
    module.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
    module.start(QStringLiteral(RELAYSIM_PATH), {QStringLiteral("--link"), link});
    QVERIFY(module.waitForStarted(eventTimeoutMs));
    QVERIFY2(QTest::qWaitFor([&] { return module.canReadLine(); }, eventTimeoutMs),
             module.readAllStandardError().constData());
    QVERIFY(QFileInfo(link).isSymLink());
    const qint64 pid = module.processId();
    // Its window is up once it has said where its line is; let it settle.
    QTest::qWait(200);
    const qint64 before = residentKb(pid);

    LineEnd line(link);
    QVERIFY(line.isOpen());
    QByteArray noise(64 * 1024, Qt::Uninitialized);
    quint32 seed = 12345;
    QElapsedTimer flood;
    flood.start();
    qint64 sent = 0;
    qint64 peak = before;
    for (int round = 0; flood.elapsed() < 1000; ++round) {
        fillWithNoise(noise, seed);
        QVERIFY(line.write(noise));
        sent += noise.size();
        // Now and then a pause: the bytes so far make a frame.
        if (round % 4 == 3)
            QThread::msleep(5);
        peak = std::max(peak, residentKb(pid));
    }
    const qint64 after = residentKb(pid);
    peak = std::max(peak, after);
    qInfo("flood: %lld bytes in %lld ms; resident %lld kB before, %lld kB after, %lld kB at most",
          sent, flood.elapsed(), before, after, peak);
    QVERIFY(before > 0);
    // Whatever arrived, the module holds at most a frame of it and a bounded log.
    QVERIFY2(peak - before < 40 * 1024,
             qPrintable(QStringLiteral("grew by %1 kB").arg(peak - before)));

    QElapsedTimer stopping;
    stopping.start();
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    QVERIFY(module.waitForFinished(eventTimeoutMs));
    qInfo("ended %lld ms after SIGTERM", stopping.elapsed());
    QCOMPARE(module.exitStatus(), QProcess::NormalExit);
    QCOMPARE(module.exitCode(), 0);
    QVERIFY(!QFileInfo(link).isSymLink());
}

void RelaySimTest::aModuleStartedAgainOnItsLinkIsReconnected_data()
{
    QTest::addColumn<bool>("duringAWrite");
    QTest::newRow("while idle") << false;
    QTest::newRow("in the middle of a page write") << true;
}

// The module is killed, as a pulled cable or a crash would end it, and started again on its
// link: the tool says so, waits, and opens it again by itself; a write that failed is said once
// and not resumed.
void RelaySimTest::aModuleStartedAgainOnItsLinkIsReconnected()
{
    QFETCH(bool, duringAWrite);

    ToolAndModule t;
    QVERIFY(t.connect());
    auto* log = t.tool.find<QPlainTextEdit>(QStringLiteral("编辑框4"));
    const auto kill = [&] {
        t.module.process().kill();
        t.module.process().waitForFinished(eventTimeoutMs);
    };
    if (duringAWrite) {
        LearningTable& table = t.tool.window->learningTable();
        for (int entry = 1; entry <= 4; ++entry) {
            table.setRelayIndex(entry, entry);
            table.setDataText(entry, QStringLiteral("C%1").arg(entry));
        }
        // Killed once the second entry frame is out.
        int writes = 0;
        const QMetaObject::Connection killer = QObject::connect(
            &t.tool.window->serialPort(), &SerialPort::written, t.tool.window.get(), [&] {
                if (++writes == 2 + 2)
                    kill();
            });
        t.tool.click(QStringLiteral("按钮001"));
        QObject::disconnect(killer);
    } else {
        kill();
    }
    QTRY_VERIFY_WITH_TIMEOUT(!t.tool.window->serialPort().isOpen(), eventTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(t.tool.window->statusText(),
                              QStringLiteral("状态：串口已断开，等待重新连接..."), eventTimeoutMs);

    SimulatedModule again(QStringList{QStringLiteral("--link"), t.portsLink()});
    QVERIFY(!again.device().isEmpty());
    QElapsedTimer sinceItIsBack;
    sinceItIsBack.start();
    QTRY_VERIFY_WITH_TIMEOUT(t.tool.window->serialPort().isOpen(), eventTimeoutMs);
    // Within two seconds on an ordinary machine; a busy one may take longer, so it is told.
    qInfo("reopened %lld ms after the module was back", qlonglong(sinceItIsBack.elapsed()));
    QVERIFY(t.tool.window->statusText().startsWith(QStringLiteral("状态：串口号:2,")));

    // The new module hears the tool.
    t.tool.find<QLineEdit>(QStringLiteral("编辑框5"))->setText(QStringLiteral("A1"));
    t.tool.click(QStringLiteral("按钮13"));
    QVERIFY(!again.next(QStringLiteral("frame"), [](const QJsonObject& e) {
                      return field(e, "hex") == QLatin1String("A1");
                  }).isEmpty());
    const QString text = log->toPlainText();
    QCOMPARE(text.count(QStringLiteral("等待重新连接")), 1);
    QCOMPARE(text.count(QStringLiteral("串口已重新连接：%1").arg(t.portsLink())), 1);
    QCOMPARE(text.count(QStringLiteral("发送失败")), duringAWrite ? 1 : 0);
    QVERIFY(!text.contains(QStringLiteral("发送完成")));
}

QTEST_MAIN(RelaySimTest)
#include "tst_relaysim.moc"
