// The tool and the simulated relay module on the two ends of one pseudo-terminal: what the
// technician types is what the module learns, and what the module answers shows in the log.
#include "app/LearningTable.h"
#include "app/ReceiveMonitor.h"
#include "common/GbkText.h"
#include "common/LearningAreas.h"
#include "support/WindowFixture.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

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

    // Sets an entry's three controls, as the technician would.
    void setEntry(int entry, int relay, int function, const QString& data)
    {
        LearningTable& table = tool.window->learningTable();
        table.setRelayIndex(entry, relay);
        table.setFunctionIndex(entry, function);
        table.setDataText(entry, data);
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

// State bytes of a scene: one per relay, from a pattern of "1" on, "0" off, "-" unchanged,
// the rest unchanged.
QString sceneStates(const QString& pattern, int relays)
{
    QStringList bytes;
    for (int i = 0; i < relays; ++i) {
        const QChar c = i < pattern.size() ? pattern.at(i) : u'-';
        bytes.append(c == u'1'   ? QStringLiteral("01")
                     : c == u'0' ? QStringLiteral("00")
                                 : QStringLiteral("FF"));
    }
    return bytes.join(u' ');
}

QString relayStates(const QString& pattern, int relays)
{
    return pattern.leftJustified(relays, u'0');
}

} // namespace

class RelaySimTest : public QObject
{
    Q_OBJECT
private slots:
    void writtenPagesAreLearnedAsTheFileSays();
    void cancelledAndLeftOutEntriesKeepTheSlots();
    void triggersSwitchRelaysAndTheModuleAnswers_data();
    void triggersSwitchRelaysAndTheModuleAnswers();
    void refusedFramesAreLoggedAndNotStored_data();
    void refusedFramesAreLoggedAndNotStored();
    void linkComesAndGoesWithTheModule_data();
    void linkComesAndGoesWithTheModule();
    void stopRightAfterTheLinkAppearsTakesItAway();
    void aHeadlessModuleWithNobodyReadingEnds();
    void takenPathsAndBadOptionsAreRefused_data();
    void takenPathsAndBadOptionsAreRefused();
};

void RelaySimTest::writtenPagesAreLearnedAsTheFileSays()
{
    const QString fullWidthBlank = QStringLiteral("\u3000");
    const QList<FileEntry> entries = {
        {1, "1", "0", QStringLiteral("01 02"), QStringLiteral("1 switch 1 0 0102")},
        {2, "16", "1", QStringLiteral("A1"), QStringLiteral("2 switch 16 1 A1")},
        {3, "2", "2", QStringLiteral("B2"), QStringLiteral("3 toggle 2 255 B2")},
        {4, "3", "3", QStringLiteral("C3"), QStringLiteral("4 jog 3 255 C3")},
        // Scenes, chosen with either selector or by a stored value above the last choice.
        {5, "17", "1", QStringLiteral("01 00 FF FF FF FF FF FF D5"),
         QStringLiteral("5 scene 255 255 0100FFFFFFFFFFFFD5")},
        {6, "4", "4", QStringLiteral("E6"), QStringLiteral("6 scene 255 255 E6")},
        {12, "99", "0", QStringLiteral("0C"), QStringLiteral("12 scene 255 255 0C")},
        {13, "9", "9", QStringLiteral("0D"), QStringLiteral("13 scene 255 255 0D")},
        // Left out: no relay, or no data; blanks only (kept in the file by quotes) are data
        // of no bytes.
        {7, "0", "1", QStringLiteral("F7"), {}},
        {8, "5", "1", {}, {}},
        {9, "6", "1", QStringLiteral("\"  \""), QStringLiteral("9 switch 6 1 ")},
        {10, "7", "0", QStringLiteral("0A") + fullWidthBlank + QStringLiteral("1B"),
         QStringLiteral("10 switch 7 0 0A1B")},
        {41, "8", "3", QStringLiteral("55"), QStringLiteral("41 jog 8 255 55")},
        {42, "10", "2", QStringLiteral("AB"), QStringLiteral("42 toggle 10 255 AB")},
        {43, "17", "0", QStringLiteral("01 02"), QStringLiteral("43 scene 255 255 0102")},
        {60, "11", "4", QStringLiteral("CD"), QStringLiteral("60 scene 255 255 CD")},
        {81, "0", "0", QStringLiteral("12"), {}},
        {82, "12", "1", QStringLiteral("EF"), QStringLiteral("82 switch 12 1 EF")},
        {83, "16", "1", QStringLiteral("AA BB"), QStringLiteral("83 feedback 16 1 AABB")},
        {84, "1", "0", QStringLiteral("CC"), QStringLiteral("84 feedback 1 0 CC")},
        // No scene in the feedback area: the stored values select the last choices.
        {100, "17", "4", QStringLiteral("DD"), QStringLiteral("100 feedback 16 1 DD")},
        {122, "0", "1", QStringLiteral("11"), {}},
        {123, "3", "0", QStringLiteral("7B"), QStringLiteral("123 feedback 3 0 7B")},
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

    QMap<int, QString> expected;
    for (const FileEntry& e : entries)
        if (!e.learned.isEmpty())
            expected.insert(e.entry, e.learned);
    QJsonObject table;
    for (int area = 1; area <= learning::areaCount; ++area)
        table = t.writePage(pageButton[area]);
    QCOMPARE(tableText(table), tableText(expected.values()));
    QCOMPARE(t.module.all(QStringLiteral("refused")).size(), 0);

    // Erasing area 2 leaves the others as they were.
    t.tool.click(QStringLiteral("按钮10"));
    QCOMPARE(field(t.module.next(QStringLiteral("erased")), "area"), QStringLiteral("2"));
    for (int entry = 42; entry <= 82; ++entry)
        expected.remove(entry);
    QCOMPARE(tableText(t.module.next(QStringLiteral("table"))), tableText(expected.values()));
}

void RelaySimTest::cancelledAndLeftOutEntriesKeepTheSlots()
{
    ToolAndModule t;
    QVERIFY(t.connect());
    const auto set = [&t](int entry, int relay, int function, const QString& data) {
        t.setEntry(entry, relay, function, data);
    };
    set(1, 1, 1, QStringLiteral("11"));
    set(2, 2, 0, QStringLiteral("22"));
    QCOMPARE(tableText(t.writePage(pageButton[1])),
             tableText({QStringLiteral("1 switch 1 1 11"), QStringLiteral("2 switch 2 0 22")}));

    // Entry 2 left out this time: its slot keeps what it learned before.
    set(1, 1, 1, QStringLiteral("33"));
    set(2, 0, 0, QStringLiteral("22"));
    set(3, 3, 2, QStringLiteral("44"));
    const QStringList learned{QStringLiteral("1 switch 1 1 33"), QStringLiteral("2 switch 2 0 22"),
                              QStringLiteral("3 toggle 3 255 44")};
    QCOMPARE(tableText(t.writePage(pageButton[1])), tableText(learned));

    set(1, 4, 1, QStringLiteral("55"));
    t.tool.dialogs.answerNext(UserDialogs::answerCancel);
    QCOMPARE(tableText(t.writePage(pageButton[1])), tableText(learned));
    QCOMPARE(t.module.all(QStringLiteral("learned")).size(), 2 + 2);
    QCOMPARE(t.module.all(QStringLiteral("session")).size(), 3 * 4);
}

void RelaySimTest::triggersSwitchRelaysAndTheModuleAnswers_data()
{
    QTest::addColumn<int>("relays");
    QTest::newRow("8 relays") << 8;
    QTest::newRow("16 relays") << 16;
}

void RelaySimTest::triggersSwitchRelaysAndTheModuleAnswers()
{
    QFETCH(int, relays);
    const int jogMs = 300;
    ToolAndModule t({QStringLiteral("--relays"), QString::number(relays),
                     QStringLiteral("--jog-ms"), QString::number(jogMs)});
    QVERIFY(t.connect());
    const auto set = [&t](int entry, int relay, int function, const QString& data) {
        t.setEntry(entry, relay, function, data);
    };
    set(1, 1, learning::functionOn, QStringLiteral("11"));
    set(2, 1, learning::functionOff, QStringLiteral("12"));
    set(3, 2, learning::functionToggle, QStringLiteral("13"));
    set(4, 3, learning::functionJog, QStringLiteral("14"));
    set(5, learning::sceneRelay, 0,
        sceneStates(QStringLiteral("10-1"), relays) + QStringLiteral(" 15"));
    set(6, 5, learning::sceneFunction,
        sceneStates(QString(relays, u'0'), relays) + QStringLiteral(" 16"));
    // One trigger, two entries: they act in entry order, so relay 6 ends off.
    set(7, 6, learning::functionOn, QStringLiteral("17"));
    set(8, 6, learning::functionToggle, QStringLiteral("17"));
    set(83, 1, learning::functionOn, QStringLiteral("A1 01"));
    set(84, 1, learning::functionOff, QStringLiteral("A1 00"));
    set(85, 3, learning::functionOn, QStringLiteral("A3 01"));
    set(86, 3, learning::functionOff, QStringLiteral("A3 00"));
    set(87, 1, learning::functionOn, QStringLiteral("B1"));
    QVERIFY(!t.writePage(pageButton[1]).isEmpty());
    QVERIFY(!t.writePage(pageButton[3]).isEmpty());

    const struct
    {
        const char* send;
        QList<int> entries; // that act
        const char* relaysAfter;
        QStringList answers; // feedback written, in order
    } steps[] = {
        {"11", {1}, "1", {QStringLiteral("A101"), QStringLiteral("B1")}},
        {"11", {1}, "1", {}}, // already on: no change, no answer
        {"13", {3}, "11", {}},
        {"14", {4}, "111", {QStringLiteral("A301")}},
        {"15", {5}, "1001", {}}, // scene: 1 stays on, 2 off, 3 unchanged, 4 on
        {"17", {7, 8}, "1001", {}},
        {"16", {6}, "0", {QStringLiteral("A100")}},
        {"99", {}, "0", {}}, // matches nothing
        {"FD DF", {}, "0", {}},
    };
    std::map<QString, int> answersSoFar;
    auto countInLog = [&](const QString& hex) {
        QString shown;
        for (qsizetype i = 0; i < hex.size(); i += 2)
            shown += hex.mid(i, 2) + u' ';
        return int(t.tool.window->receiveMonitor().logText().count(shown));
    };
    for (const auto& step : steps) {
        const QString send = QString::fromLatin1(step.send);
        QVERIFY2(t.sendTest(send), step.send);
        const QJsonObject trigger = t.module.next(QStringLiteral("trigger"));
        QList<int> acted;
        for (const QJsonValue& v : trigger.value(QStringLiteral("entries")).toArray())
            acted.append(v.toInt());
        QCOMPARE(acted, step.entries);
        QCOMPARE(field(trigger, "relays"),
                 relayStates(QString::fromLatin1(step.relaysAfter), relays));
        for (const QString& answer : step.answers) {
            QCOMPARE(field(t.module.next(QStringLiteral("feedback")), "hex"), answer);
            ++answersSoFar[answer];
        }
        // The answers reach the tool and show in its receive log as hex.
        for (const auto& [answer, count] : answersSoFar)
            QTRY_COMPARE_WITH_TIMEOUT(countInLog(answer), count, eventTimeoutMs);
        if (send == QLatin1String("14")) {
            // The jog ends by itself, no sooner than its time, and answers again.
            const QJsonObject on = t.module.next(QStringLiteral("relay"), [](const QJsonObject& e) {
                return field(e, "relay") == QLatin1String("3") &&
                       e.value(QStringLiteral("on")).toBool();
            });
            const QJsonObject off =
                t.module.next(QStringLiteral("relay"), [](const QJsonObject& e) {
                    return field(e, "relay") == QLatin1String("3") &&
                           !e.value(QStringLiteral("on")).toBool();
                });
            QCOMPARE(field(off, "cause"), QStringLiteral("jog"));
            QVERIFY(off.value(QStringLiteral("t")).toDouble() -
                        on.value(QStringLiteral("t")).toDouble() >=
                    jogMs);
            QCOMPARE(field(t.module.next(QStringLiteral("feedback")), "hex"),
                     QStringLiteral("A300"));
            ++answersSoFar[QStringLiteral("A300")];
            QTRY_COMPARE_WITH_TIMEOUT(countInLog(QStringLiteral("A300")), 1, eventTimeoutMs);
        }
        if (send == QLatin1String("17")) {
            QStringList relay6;
            for (const QJsonObject& e : t.module.all(QStringLiteral("relay")))
                if (field(e, "relay") == QLatin1String("6"))
                    relay6.append(field(e, "cause") +
                                  (e.value(QStringLiteral("on")).toBool() ? u'+' : u'-'));
            QCOMPARE(relay6, (QStringList{QStringLiteral("entry 7+"), QStringLiteral("entry 8-")}));
        }
    }
    int answers = 0;
    for (const auto& [answer, count] : answersSoFar)
        answers += count;
    QCOMPARE(t.module.all(QStringLiteral("feedback")).size(), answers);
}

void RelaySimTest::refusedFramesAreLoggedAndNotStored_data()
{
    const QString start = QStringLiteral("FD66666666AAAAAADF");
    const QString end = QStringLiteral("FD66666666AAAABBDF");
    auto area = [](const char* frame, int n) { return QString::fromLatin1(frame).arg(n); };
    const QString start1 = area("FD66666666AAABA%1DF", 1), end1 = area("FD66666666AAABB%1DF", 1);
    const QString start3 = area("FD66666666AAABA%1DF", 3), end3 = area("FD66666666AAABB%1DF", 3);

    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QString>("refused");
    QTest::addColumn<QString>("reason");
    const QString switch1 = QStringLiteral("FDDF1D01010111");
    QTest::newRow("outside a session") << QStringList{switch1} << switch1 << "outside-session";
    QTest::newRow("before an area") << QStringList{start, switch1, end} << switch1 << "no-area";
    const QString switch42 = QStringLiteral("FDDF1D01012A11");
    QTest::newRow("entry of area 2 in area 1")
        << QStringList{start, start1, switch42, end1, end} << switch42 << "wrong-area";
    const QString feedback1 = QStringLiteral("FDDF5D01010111");
    QTest::newRow("entry of area 1 in area 3")
        << QStringList{start, start3, feedback1, end3, end} << feedback1 << "wrong-area";
    QTest::newRow("feedback in area 1")
        << QStringList{start, start1, feedback1, end1, end} << feedback1 << "wrong-kind";
    const QString switch83 = QStringLiteral("FDDF1D01015311");
    QTest::newRow("switch in area 3")
        << QStringList{start, start3, switch83, end3, end} << switch83 << "wrong-kind";
}

void RelaySimTest::refusedFramesAreLoggedAndNotStored()
{
    QFETCH(QStringList, frames);
    QFETCH(QString, refused);
    QFETCH(QString, reason);
    ToolAndModule t;
    QVERIFY(t.connect());
    // A session of its own at the end shows the table as it then is.
    for (const QString& frame : frames + QStringList{QStringLiteral("FD66666666AAAAAADF"),
                                                     QStringLiteral("FD66666666AAAABBDF")})
        QVERIFY2(t.sendTest(frame), qPrintable(frame));
    const QJsonObject refusal = t.module.next(QStringLiteral("refused"));
    QCOMPARE(field(refusal, "hex"), refused);
    QCOMPARE(field(refusal, "reason"), reason);
    QVERIFY(!field(refusal, "detail").isEmpty());
    QCOMPARE(t.module.all(QStringLiteral("refused")).size(), 1);
    QCOMPARE(t.module.all(QStringLiteral("learned")).size(), 0);
    QCOMPARE(t.module.all(QStringLiteral("table"))
                 .last()
                 .value(QStringLiteral("entries"))
                 .toArray()
                 .size(),
             0);
}

void RelaySimTest::linkComesAndGoesWithTheModule_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("before"); // what the path held: nothing, or a dangling link's target
    QTest::addColumn<QString>("after");  // what it holds once the module has ended
    QTest::newRow("Ctrl-C") << int(SIGINT) << QString() << QString();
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
    // A file beside the link, named as the link with a suffix, is somebody's and stays.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("ports"))));
    const QString beside = link + QStringLiteral(".relaysim-new");
    QFile besideFile(beside);
    QVERIFY(besideFile.open(QIODevice::WriteOnly));
    besideFile.write("kept\n");
    besideFile.close();
    if (!before.isEmpty())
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
    QVERIFY(besideFile.open(QIODevice::ReadOnly));
    QCOMPARE(besideFile.readAll(), QByteArray("kept\n"));
    QStringList expected{QStringLiteral("COM1.relaysim-new")};
    if (!after.isEmpty())
        expected.prepend(QStringLiteral("COM1"));
    QCOMPARE(QDir(dir.filePath(QStringLiteral("ports")))
                 .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             expected);
}

// A stop request that comes the moment the link appears, while the module is still getting
// ready, still takes the link away.
void RelaySimTest::stopRightAfterTheLinkAppearsTakesItAway()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("COM1"));
    for (int round = 0; round < 5; ++round) {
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

void RelaySimTest::takenPathsAndBadOptionsAreRefused_data()
{
    QTest::addColumn<QString>("taken"); // what is at the link path: file, folder, live link
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("a file") << "file" << QStringList() << "is not a link";
    QTest::newRow("a folder") << "folder" << QStringList() << "is not a link";
    QTest::newRow("a live link") << "link" << QStringList() << "which exists";
    QTest::newRow("12 relays") << QString()
                               << QStringList{QStringLiteral("--relays"), QStringLiteral("12")}
                               << "--relays";
    QTest::newRow("no jog time") << QString()
                                 << QStringList{QStringLiteral("--jog-ms"), QStringLiteral("0")}
                                 << "--jog-ms";
    QTest::newRow("unknown option") << QString() << QStringList{QStringLiteral("--baud")} << "baud";
}

void RelaySimTest::takenPathsAndBadOptionsAreRefused()
{
    QFETCH(QString, taken);
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("COM1"));
    const QString file = dir.filePath(QStringLiteral("notes.txt"));
    QFile notes(file);
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.write("the technician's own\n");
    notes.close();
    if (taken == QLatin1String("file"))
        QVERIFY(QFile::copy(file, path));
    else if (taken == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(path));
    else if (taken == QLatin1String("link"))
        QVERIFY(QFile::link(file, path));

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
    if (!taken.isEmpty())
        QVERIFY2(said.contains(path), qPrintable(said));
    // Whatever was there is untouched.
    const QFileInfo info(path);
    QCOMPARE(info.isSymLink(), taken == QLatin1String("link"));
    if (taken == QLatin1String("link"))
        QCOMPARE(info.symLinkTarget(), file);
    QCOMPARE(info.isDir(), taken == QLatin1String("folder"));
    if (taken == QLatin1String("file")) {
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the technician's own\n"));
    }
    QCOMPARE(info.exists() || info.isSymLink(), !taken.isEmpty());
}

QTEST_MAIN(RelaySimTest)
#include "tst_relaysim.moc"
