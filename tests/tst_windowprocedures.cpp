// The bus procedures driven through the window's buttons, with the bytes read off a real tty,
// once per procedure; every frame and wait of every case is checked in virtual time
// (tst_procedures). Timing is checked only as lower bounds between the port's own reports of
// finished writes, which a busy machine can delay but never bring closer together.
#include "app/LearningTable.h"
#include "app/ReceiveMonitor.h"
#include "link/SerialPort.h"
#include "link/WaitWithEvents.h"
#include "support/BusFrames.h"
#include "support/WindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTimer>
#include <QtTest>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using Ms = std::chrono::milliseconds;

// Every button that starts a bus procedure, the hidden address button included.
const char* const sendingButtons[] = {"按钮001", "按钮002", "按钮007", "按钮008",
                                      "按钮005", "按钮9",   "按钮10",  "按钮11",
                                      "按钮12",  "按钮13",  "按钮006"};

// The fixed frames as the modules expect them.
const QByteArray erase1 = "FD66666666AABBF1DF";
const QByteArray erase2 = "FD66666666AABBF2DF";
const QByteArray modeRockerSwitch = "FD66666667AAC9C1DF";
const QString eraseDone = QStringLiteral("完成擦除");

// The moments the port reported a finished write, one per frame, in order.
class WriteReports
{
public:
    explicit WriteReports(SerialPort& port)
    {
        m_connection = QObject::connect(&port, &SerialPort::written,
                                        [this](qint64) { at.push_back(Clock::now()); });
    }
    ~WriteReports() { QObject::disconnect(m_connection); }

    // The least time between the k-th and the (k+1)-th report, given the waits between them.
    QString firstEarly(const std::vector<int>& leastGaps) const
    {
        for (std::size_t k = 0; k + 1 < at.size() && k < leastGaps.size(); ++k) {
            if (at[k + 1] - at[k] < Ms(leastGaps[k]))
                return QStringLiteral("frame %1 came %2 ms after frame %3, at least %4 expected")
                    .arg(k + 2)
                    .arg(std::chrono::duration<double, std::milli>(at[k + 1] - at[k]).count())
                    .arg(k + 1)
                    .arg(leastGaps[k]);
        }
        return {};
    }

    std::vector<Clock::time_point> at;

private:
    QMetaObject::Connection m_connection;
};

// Every position the progress bar takes, in order.
QList<int>* recordProgress(WindowFixture& f)
{
    auto* positions = new QList<int>;
    auto* progress = f.find<QProgressBar>(QStringLiteral("进度条1"));
    QObject::connect(progress, &QProgressBar::valueChanged, progress,
                     [positions](int value) { positions->append(value); });
    QObject::connect(progress, &QObject::destroyed, [positions] { delete positions; });
    return positions;
}

} // namespace

class WindowProceduresTest : public QObject
{
    Q_OBJECT
public:
    // Notes every watched button that goes grey, however briefly.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto* widget = qobject_cast<QWidget*>(watched);
        if (m_greyed && widget && event->type() == QEvent::EnabledChange && !widget->isEnabled())
            m_greyed->append(widget->objectName());
        return false;
    }

private:
    QStringList* m_greyed = nullptr;

private slots:
    void pageWriteCrossesTheTty();
    void eraseCrossesTheTty();
    void commandReadsItsSelectorAfterTheConfirmation();
    void testSendCrossesTheTtyWithoutGreyingTheButtons();
    void oneProcedureAtATime();
    void windowClosedDuringTheWriteSendsNothingMore();
    void portLostDuringTheWriteIsNotReportedAsDone();
};

void WindowProceduresTest::pageWriteCrossesTheTty()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    LearningTable& table = f.window->learningTable();
    table.setRelayIndex(1, 1);
    table.setFunctionIndex(1, 0);
    table.setDataText(1, QStringLiteral("01 02"));
    table.setRelayIndex(5, 3); // "场景" on the function selector only
    table.setFunctionIndex(5, 4);
    table.setDataText(5, QStringLiteral("7E"));
    QList<int>* progress = recordProgress(f);
    Clock::time_point confirmationShown;
    f.dialogs.onShow = [&](const ScriptedDialogs::Shown&) { confirmationShown = Clock::now(); };
    const WriteReports writes(f.window->serialPort());

    const Clock::time_point clicked = Clock::now();
    f.click(QStringLiteral("按钮001"));

    const QByteArrayList frames = {busframes::learningStart, busframes::areaStart[1],
                                   "FDDF1D0100010102",       "FDDF4DFFFF057E",
                                   busframes::areaEnd[1],    busframes::learningEnd};
    QVERIFY(f.bus.waitForBytes(bytesOf(frames).size()));
    QCOMPARE(spaced(f.bus.received()), spaced(bytesOf(frames)));
    QCOMPARE(writes.at.size(), std::size_t(6));
    QVERIFY(writes.at[0] >= clicked + Ms(20));
    QVERIFY(confirmationShown >= writes.at[1] + Ms(18 + 200));
    const QString early = writes.firstEarly({18 + 200, 0, 16 + 150, 14 + 150 + 200, 18 + 200});
    QVERIFY2(early.isEmpty(), qPrintable(early));

    QCOMPARE(progress->first(), 2);
    QCOMPARE(progress->mid(progress->size() - 2), (QList<int>{100, 0}));
    QCOMPARE(table.relayIndex(5), 17); // the scene choices were made to agree
    QCOMPARE(f.window->receiveMonitor().logText(), QStringLiteral("\r\n发送完成！\r\n"));
}

void WindowProceduresTest::eraseCrossesTheTty()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    QList<int>* progress = recordProgress(f);
    auto* bar = f.find<QProgressBar>(QStringLiteral("进度条1"));
    int progressWhileDone = -1;
    Clock::time_point confirmed;
    Clock::time_point doneShown;
    f.dialogs.onShow = [&](const ScriptedDialogs::Shown& shown) {
        if (shown.text == eraseDone) {
            doneShown = Clock::now();
            progressWhileDone = bar->value();
        } else {
            confirmed = Clock::now();
        }
    };
    const WriteReports writes(f.window->serialPort());
    f.click(QStringLiteral("按钮10"));

    QVERIFY(f.bus.waitForBytes(9));
    QCOMPARE(spaced(f.bus.received()), spaced(QByteArray::fromHex(erase2)));
    QCOMPARE(f.dialogs.shown.size(), std::size_t(2));
    QCOMPARE(f.dialogs.shown[1].caption, eraseDone);
    QCOMPARE(*progress, (QList<int>{50, 100, 0}));
    QCOMPARE(progressWhileDone, 100);
    QCOMPARE(writes.at.size(), std::size_t(1));
    QVERIFY(writes.at[0] >= confirmed + Ms(20));
    QVERIFY(doneShown >= writes.at[0] + Ms(18 + 100));
}

void WindowProceduresTest::commandReadsItsSelectorAfterTheConfirmation()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    auto* mode = f.find<QComboBox>(QStringLiteral("组合框1"));
    mode->setCurrentIndex(0);
    Clock::time_point confirmed;
    f.dialogs.onShow = [&](const ScriptedDialogs::Shown&) {
        confirmed = Clock::now();
        QTimer::singleShot(0, mode, [mode] { mode->setCurrentIndex(1); });
    };
    const WriteReports writes(f.window->serialPort());
    f.click(QStringLiteral("按钮005"));
    const Clock::time_point returned = Clock::now();

    QVERIFY(f.bus.waitForBytes(9));
    QCOMPARE(spaced(f.bus.received()), spaced(QByteArray::fromHex(modeRockerSwitch)));
    QCOMPARE(writes.at.size(), std::size_t(1));
    QVERIFY(writes.at[0] >= confirmed + Ms(100));
    QVERIFY(returned >= writes.at[0] + Ms(18 + 100));
}

void WindowProceduresTest::testSendCrossesTheTtyWithoutGreyingTheButtons()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    f.find<QLineEdit>(QStringLiteral("编辑框5"))->setText(QStringLiteral("FD DF 1D"));
    QStringList greyed;
    for (const char* name : sendingButtons)
        f.button(QString::fromUtf8(name))->installEventFilter(this);
    m_greyed = &greyed;
    const WriteReports writes(f.window->serialPort());
    const Clock::time_point clicked = Clock::now();
    f.click(QStringLiteral("按钮13"));
    m_greyed = nullptr;

    QVERIFY(f.bus.waitForBytes(3));
    QCOMPARE(spaced(f.bus.received()), QStringLiteral("FD DF 1D"));
    QCOMPARE(writes.at.size(), std::size_t(1));
    QVERIFY(writes.at[0] >= clicked + Ms(50));
    QCOMPARE(f.window->receiveMonitor().logText(), QStringLiteral("FD DF 1D\r\n"));
    QCOMPARE(greyed, QStringList());
}

// Every sending button clicked while an erase runs, the instant its frame is written: none
// starts a procedure of its own, and none is usable until the erase has ended.
void WindowProceduresTest::oneProcedureAtATime()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    // So that a page write or a test send let through would have bytes to send.
    f.window->learningTable().setRelayIndex(1, 1);
    f.window->learningTable().setDataText(1, QStringLiteral("01"));
    f.find<QLineEdit>(QStringLiteral("编辑框5"))->setText(QStringLiteral("AA BB"));

    QStringList enabledDuringErase;
    bool poked = false; // once: a procedure let through would write frames of its own
    connect(&f.window->serialPort(), &SerialPort::written, this, [&] {
        if (std::exchange(poked, true))
            return;
        for (const char* name : sendingButtons) {
            QPushButton* button = f.button(QString::fromUtf8(name));
            if (button->isEnabled())
                enabledDuringErase.append(button->objectName());
            emit button->clicked(false); // a disabled button's handler, reached anyway
        }
        // "启动" stays usable and reopens the port; it must not free the buttons early.
        f.click(QStringLiteral("按钮1"));
        for (const char* name : sendingButtons) {
            if (f.button(QString::fromUtf8(name))->isEnabled())
                enabledDuringErase.append(QString::fromUtf8(name));
        }
    });
    f.click(QStringLiteral("按钮002"));

    QVERIFY(poked);
    QVERIFY(f.bus.waitForBytes(9));
    QCOMPARE(spaced(f.bus.received()), spaced(QByteArray::fromHex(erase1)));
    QCOMPARE(enabledDuringErase, QStringList());
    QCOMPARE(f.dialogs.shown.size(), std::size_t(2)); // its confirmation and "完成擦除" alone
    QCOMPARE(f.dialogs.shown[1].caption, eraseDone);
    QCOMPARE(f.window->receiveMonitor().logText(), QString());
    for (const char* name : sendingButtons)
        QVERIFY2(f.button(QString::fromUtf8(name))->isEnabled(), name);
}

void WindowProceduresTest::windowClosedDuringTheWriteSendsNothingMore()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    LearningTable& table = f.window->learningTable();
    for (int entry = 1; entry <= 4; ++entry) {
        table.setRelayIndex(entry, entry);
        table.setDataText(entry, QStringLiteral("0%1").arg(entry));
    }
    const WriteReports writes(f.window->serialPort());
    std::size_t writtenAtClose = 0;
    // Closed in the wait after the first frame, or in a later one on a busy machine.
    connect(&f.window->serialPort(), &SerialPort::written, this, [&] {
        if (writes.at.size() == 1) {
            QTimer::singleShot(0, f.window.get(), [&] {
                writtenAtClose = writes.at.size();
                f.window->close();
            });
        }
    });
    f.click(QStringLiteral("按钮001"));

    // The port closes with the window, so every write it made is reported by now.
    QVERIFY(writtenAtClose >= 1);
    QCOMPARE(writes.at.size(), writtenAtClose);
    QVERIFY(!f.window->receiveMonitor().logText().contains(QStringLiteral("完成")));
}

void WindowProceduresTest::portLostDuringTheWriteIsNotReportedAsDone()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    LearningTable& table = f.window->learningTable();
    for (int entry = 1; entry <= 3; ++entry) {
        table.setRelayIndex(entry, 1);
        table.setDataText(entry, QStringLiteral("%1").arg(entry, 2, 10, QLatin1Char('0')));
    }
    const WriteReports writes(f.window->serialPort());
    // The cable is pulled once the first entry has gone out.
    connect(&f.window->serialPort(), &SerialPort::written, this, [&] {
        if (writes.at.size() == 2 + 1)
            f.bus.hangUp();
    });
    f.click(QStringLiteral("按钮001"));

    const QString log = f.window->receiveMonitor().logText();
    QVERIFY2(log.contains(QStringLiteral("发送失败：第2条学习指令未写入（串口已断开")),
             qPrintable(log));
    QCOMPARE(f.find<QProgressBar>(QStringLiteral("进度条1"))->value(), 0);
    QVERIFY(!log.contains(QStringLiteral("发送完成")));
    QCOMPARE(writes.at.size(), std::size_t(2 + 1));
    // The loss itself is said once, and the port is waited for.
    QCOMPARE(log.count(QStringLiteral("（设备已断开），等待重新连接")), 1);
    QCOMPARE(log.count(QStringLiteral("发送失败")), 1);
    QCOMPARE(f.window->statusText(), QStringLiteral("状态：串口已断开，等待重新连接..."));
    QVERIFY(!f.button(QStringLiteral("按钮001"))->isEnabled());
}

QTEST_MAIN(WindowProceduresTest)
#include "tst_windowprocedures.moc"
