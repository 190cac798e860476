// The window as designed, the learning table's controls, and the Start button on a real tty.
#include "app/AppIcon.h"
#include "app/LearningTable.h"
#include "app/WindowLayout.h"
#include "link/SerialPort.h"
#include "support/WindowFixture.h"

#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QtTest>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <sys/stat.h>

namespace {

// The title prefix. The trailing blanks are part of every title compared.
const QString base = QStringLiteral("TVK配置程序_继电器模块_V1.1   ");
// These nine buttons are enabled exactly while the port is open; verifyLinkButtons checks them
// against that state.
const char* const linkButtonNames[] = {"按钮001", "按钮002", "按钮007", "按钮008", "按钮005",
                                       "按钮9",   "按钮10",  "按钮11",  "按钮12"};

QStringList choicesOf(const QComboBox* box)
{
    // The item texts are collected in index order, so a list compares equal only if order and
    // wording both match.
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts.append(box->itemText(i));
    return texts;
}

} // namespace

class MainWindowTest : public QObject
{
    Q_OBJECT
    // One window for the rows that only look at where things stand or set one selector:
    // building a window per row would cost most of the suite's time.
    WindowFixture& shared()
    {
        // The window is built on first use and kept across tests until cleanupTestCase. Any row
        // using it sees whatever earlier rows left in it.
        if (!m_shared)
            m_shared = std::make_unique<WindowFixture>();
        return *m_shared;
    }
    std::unique_ptr<WindowFixture> m_shared;

private slots:
    // The shared window is destroyed while the application object still exists.
    void cleanupTestCase() { m_shared.reset(); }
    void controlsStandWhereDesigned_data();
    void controlsStandWhereDesigned();
    void entriesStandInTheirGrid_data();
    void entriesStandInTheirGrid();
    void choiceLists();
    void pagesShowOnlyTheirOwnControls();
    void fontsAndHiddenControls();
    void windowIsFixedCentredAndIconed();
    void usagePageIsFixedAndReadOnly();
    void startUpState();
    void typedLettersBecomeUpperCaseWhereAsked();
    void selectorIndicesAreClamped_data();
    void selectorIndicesAreClamped();
    void startOnTheTtyShowsItsSettings_data();
    void startOnTheTtyShowsItsSettings();
    void startOnMissingPortShowsClosedState();
    void lostPortIsSaidAndWaitedFor();
    void failedStartSaysWhy_data();
    void failedStartSaysWhy();
    void alwaysOnTopFollowsTheBox();
    void enterDoesWhatTheButtonDoes_data();
    void enterDoesWhatTheButtonDoes();
    void tabFollowsTheReadingOrder();
    void refusedTextIsShownWhereItStands_data();
    void refusedTextIsShownWhereItStands();
    void focusComesBackToTheButtonAfterAWrite();

private:
    static void verifyLinkButtons(const WindowFixture& f, bool enabled);
};

void MainWindowTest::controlsStandWhereDesigned_data()
{
    // Each row gives a control's object name, the widget its place is measured against, the
    // expected rectangle as x, y, width and height, the caption shown, and the tab page to select
    // first.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("relativeTo"); // parent group or the tab control
    QTest::addColumn<QRect>("place");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("page"); // tab page it shows on, -1 for none

    // page defaults to -1, so controls outside the pages need no page number.
    auto row = [](const char* name, const char* relativeTo, QRect place, const char* caption,
                  int page = -1) {
        QTest::newRow(name) << QString::fromUtf8(name) << QString::fromUtf8(relativeTo) << place
                            << QString::fromUtf8(caption) << page;
    };
    // "client" is looked up by object name like any control.
    row("分组框2", "client", {0, 0, 184, 152}, "串口");
    row("分组框1", "client", {184, 0, 512, 152}, "接收\\反馈");
    row("分组框4", "client", {704, 0, 360, 152}, "配置");
    row("分组框3", "client", {0, 160, 1072, 492}, "学习区-填入十六进制数据");
    row("透明标签1", "分组框2", {14, 33, 43, 16}, "端口号：");
    row("编辑框1", "分组框2", {62, 29, 98, 22}, "");
    row("透明标签2", "分组框2", {14, 64, 48, 16}, "波特率：");
    row("编辑框2", "分组框2", {62, 61, 98, 21}, "");
    row("按钮1", "分组框2", {14, 91, 70, 30}, "启动");
    row("按钮3", "分组框2", {98, 91, 70, 30}, "清空→");
    row("选择框3", "分组框2", {12, 125, 120, 20}, "在所有窗口最前端");
    row("编辑框4", "分组框1", {8, 13, 488, 129}, "");
    row("按钮003", "分组框4", {8, 16, 72, 35}, "打开文件");
    row("按钮004", "分组框4", {93, 16, 72, 35}, "另存文件");
    row("按钮007", "分组框4", {190, 16, 72, 35}, "重置并进\n入配网状态");
    row("按钮008", "分组框4", {275, 16, 72, 35}, "生成开\n关面板");
    row("组合框1", "分组框4", {8, 125, 88, 20}, "");
    row("按钮005", "分组框4", {100, 125, 72, 20}, "设置模式");
    row("组合框2", "分组框4", {184, 125, 88, 20}, "");
    row("按钮006", "分组框4", {276, 125, 72, 20}, "设置地址");
    row("选择夹1", "分组框3", {7, 16, 1060, 472}, "");
    row("进度条1", "分组框3", {7, 477, 1050, 10}, "");
    // Buttons on different pages share the same rectangle; the rows tell them apart by name and by
    // the page selected first.
    row("按钮002", "选择夹1", {777, 383, 100, 35}, "擦除模块学习区1", 0);
    row("按钮001", "选择夹1", {902, 383, 100, 35}, "本页写入模块", 0);
    row("编辑框5", "选择夹1", {720, 280, 337, 48}, "", 0);
    row("按钮13", "选择夹1", {832, 336, 100, 35}, "发送测试↑", 0);
    row("按钮10", "选择夹1", {777, 383, 100, 35}, "擦除模块学习区2", 1);
    row("按钮9", "选择夹1", {902, 383, 100, 35}, "本页写入模块", 1);
    row("按钮11", "选择夹1", {777, 383, 100, 35}, "擦除模块反馈区", 2);
    row("按钮12", "选择夹1", {902, 383, 100, 35}, "本页写入模块", 2);
    row("超级编辑框1", "选择夹1", {4, 24, 736, 408}, "", 3);
}

void MainWindowTest::controlsStandWhereDesigned()
{
    QFETCH(QString, name);
    QFETCH(QString, relativeTo);
    QFETCH(QRect, place);
    QFETCH(QString, caption);
    QFETCH(int, page);

    WindowFixture& f = shared();
    auto* control = f.find<QWidget>(name);
    QVERIFY2(control, qPrintable(name));
    auto* reference = f.find<QWidget>(relativeTo);
    QVERIFY(reference);
    // The page is selected before the control is measured, so layout happens on the page that is
    // actually shown.
    if (page >= 0)
        f.find<QTabWidget>(QStringLiteral("选择夹1"))->setCurrentIndex(page);
    // mapTo gives the control's top-left corner in the reference widget's coordinates, which is
    // combined with the control's size and compared with the designed rectangle.
    QCOMPARE(QRect(control->mapTo(reference, QPoint(0, 0)), control->size()), place);

    // A caption is read only from buttons, group boxes and labels. Any other control must have an
    // empty caption in its row.
    QString shown;
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        shown = button->text();
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        shown = group->title();
    else if (auto* label = qobject_cast<QLabel*>(control))
        shown = label->text();
    QCOMPARE(shown, caption);
}

void MainWindowTest::entriesStandInTheirGrid_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QPoint>("relay");
    QTest::addColumn<QPoint>("function");
    QTest::addColumn<QPoint>("data");
    auto row = [](int entry, QPoint relay, QPoint function, QPoint data) {
        QTest::addRow("entry %d", entry) << entry << relay << function << data;
    };
    // Each area lays out columns of 16, 16 and 9 entries at x 0, 360 and 720, stepping 25 pixels
    // down. Entry 16 sits at 23 + 15 × 25 = 398, and entry 41, the ninth of the third column, at
    // 23 + 8 × 25 = 223. Area 2 sits 3 to the right and 1 lower, and the feedback area's data
    // boxes in columns two and three are 2 pixels further left.
    row(1, {0, 23}, {59, 23}, {102, 23});
    row(16, {0, 398}, {59, 398}, {102, 398});
    row(17, {360, 23}, {419, 23}, {464, 23});
    row(33, {720, 23}, {779, 23}, {824, 23});
    row(41, {720, 223}, {779, 223}, {824, 223});
    row(42, {3, 24}, {62, 24}, {105, 24});
    row(58, {360, 24}, {419, 24}, {464, 24});
    row(82, {720, 224}, {779, 224}, {824, 224});
    row(83, {3, 23}, {62, 23}, {105, 23});
    row(99, {360, 23}, {419, 23}, {462, 23});
    row(123, {720, 223}, {779, 223}, {822, 223});
}

void MainWindowTest::entriesStandInTheirGrid()
{
    QFETCH(int, entry);
    QFETCH(QPoint, relay);
    QFETCH(QPoint, function);
    QFETCH(QPoint, data);
    WindowFixture& f = shared();
    auto* tabs = f.find<QWidget>(QStringLiteral("选择夹1"));
    // The relay selector's name is the entry zero-padded to three digits, so entry 7 gives 组合框007.
    // The function selector and the data box add 600 and 100, so entry 123 gives 组合框723 and
    // 编辑框223.
    auto* relayBox =
        f.find<QComboBox>(QStringLiteral("组合框%1").arg(entry, 3, 10, QLatin1Char('0')));
    auto* functionBox = f.find<QComboBox>(QStringLiteral("组合框%1").arg(600 + entry));
    auto* dataBox = f.find<QLineEdit>(QStringLiteral("编辑框%1").arg(100 + entry));
    QVERIFY(relayBox && functionBox && dataBox);
    // Every entry has the same sizes: 55 × 20 for the relay selector, 38 × 20 for the function
    // selector and 230 × 20 for the data box.
    QCOMPARE(QRect(relayBox->mapTo(tabs, QPoint()), relayBox->size()), QRect(relay, QSize(55, 20)));
    QCOMPARE(QRect(functionBox->mapTo(tabs, QPoint()), functionBox->size()),
             QRect(function, QSize(38, 20)));
    QCOMPARE(QRect(dataBox->mapTo(tabs, QPoint()), dataBox->size()), QRect(data, QSize(230, 20)));
    // The area follows from the entry as (entry - 1) / 41 + 1. For example, 82 gives 81 / 41 + 1 =
    // 2 and 83 gives 82 / 41 + 1 = 3.
    QCOMPARE(LearningTable::areaOfEntry(entry), (entry - 1) / 41 + 1);
}

void MainWindowTest::choiceLists()
{
    WindowFixture f;
    // The relay list is 禁用 plus 第1路 to 第16路, 17 items. Areas 1 and 2 append 场景 as an 18th.
    QStringList relays{QStringLiteral("禁用")};
    for (int i = 1; i <= 16; ++i)
        relays.append(QStringLiteral("第%1路").arg(i));
    const QStringList functions{QStringLiteral("关"), QStringLiteral("开"), QStringLiteral("翻转"),
                                QStringLiteral("点动"), QStringLiteral("场景")};
    LearningTable& table = f.window->learningTable();
    for (int entry = 1; entry <= 123; ++entry) {
        const bool feedback = entry >= 83;
        // From entry 83 on, the feedback area has no 场景 and only the first two functions, 关 and 开.
        QCOMPARE(choicesOf(table.relaySelector(entry)),
                 feedback ? relays : relays + QStringList{QStringLiteral("场景")});
        QCOMPARE(choicesOf(table.functionSelector(entry)),
                 feedback ? functions.mid(0, 2) : functions);
        QCOMPARE(table.relaySelector(entry)->objectName(),
                 QStringLiteral("组合框%1").arg(entry, 3, 10, QLatin1Char('0')));
    }
    auto* mode = f.find<QComboBox>(QStringLiteral("组合框1"));
    QCOMPARE(choicesOf(mode), (QStringList{QStringLiteral("复位开关"), QStringLiteral("船型开关"),
                                           QStringLiteral("传感器")}));
    QCOMPARE(mode->currentIndex(), 0);
    auto* address = f.find<QComboBox>(QStringLiteral("组合框2"));
    // There are 255 addresses, written as two upper-case hex digits from 00 to FE.
    QCOMPARE(address->count(), 255);
    QCOMPARE(address->itemText(0), QStringLiteral("00"));
    QCOMPARE(address->itemText(10), QStringLiteral("0A"));
    QCOMPARE(address->itemText(254), QStringLiteral("FE"));
    QCOMPARE(address->currentIndex(), 0);

    // An open list is read whole, though the box is narrower than "第16路".
    QComboBox* relay = table.relaySelector(1);
    // The popup is opened so the view has its real width to compare.
    relay->showPopup();
    QAbstractItemView* list = relay->view();
    QVERIFY(list->width() > relay->width());
    QVERIFY(list->width() >= list->sizeHintForColumn(0));
    relay->hidePopup();
}

void MainWindowTest::pagesShowOnlyTheirOwnControls()
{
    WindowFixture f;
    auto* tabs = f.find<QTabWidget>(QStringLiteral("选择夹1"));
    // There are four pages: the two control areas, the feedback area and the usage page.
    QCOMPARE(tabs->count(), 4);
    QCOMPARE(tabs->tabText(0), QStringLiteral("控制学习区1"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("控制学习区2"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("状态反馈学习区"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("使用说明"));
    auto* progress = f.find<QProgressBar>(QStringLiteral("进度条1"));
    LearningTable& table = f.window->learningTable();
    for (int page = 0; page < 4; ++page) {
        tabs->setCurrentIndex(page);
        // Entries on both edges of each area are visible only while their area's page (area - 1)
        // is current. On the usage page, page 3, none of them are visible.
        for (int entry : {1, 41, 42, 82, 83, 123}) {
            const bool onPage = LearningTable::areaOfEntry(entry) - 1 == page;
            QCOMPARE(table.dataBox(entry)->isVisible(), onPage);
            QCOMPARE(table.relaySelector(entry)->isVisible(), onPage);
        }
        // The test box belongs to page 0 and the usage text to page 3, while the progress bar
        // under the tabs shows on every page.
        QCOMPARE(f.find<QWidget>(QStringLiteral("编辑框5"))->isVisible(), page == 0);
        QCOMPARE(f.find<QWidget>(QStringLiteral("超级编辑框1"))->isVisible(), page == 3);
        QVERIFY(progress->isVisible());
    }
    QCOMPARE(progress->minimum(), 0);
    QCOMPARE(progress->maximum(), 100);
    QCOMPARE(progress->value(), 0);
}

void MainWindowTest::fontsAndHiddenControls()
{
    WindowFixture f;
    // Pixel sizes are checked, so the result does not depend on the screen's resolution.
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("编辑框5"))->font().pixelSize(), 12);
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("编辑框101"))->font().pixelSize(), 10);
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("编辑框223"))->font().pixelSize(), 10);
    // 组合框2 and 按钮006 are placed but stay hidden.
    QVERIFY(!f.find<QWidget>(QStringLiteral("组合框2"))->isVisible());
    QVERIFY(!f.find<QWidget>(QStringLiteral("按钮006"))->isVisible());
    QVERIFY(!f.find<QCheckBox>(QStringLiteral("选择框3"))->isChecked());
    QCOMPARE(f.find<QGroupBox>(QStringLiteral("分组框1"))->title(), QStringLiteral("接收\\反馈"));
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("编辑框1"))->alignment() & Qt::AlignHCenter,
             Qt::AlignHCenter);
}

void MainWindowTest::windowIsFixedCentredAndIconed()
{
    WindowFixture f;
    MainWindow& w = *f.window;
    // Equal minimum and maximum sizes fix the window's size. It has to hold the groups' full 1072
    // × 652 extent plus 20 more in height.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(w.minimumWidth() >= 1072 && w.minimumHeight() >= 652 + 20);
    // The window cannot be maximised but can be minimised.
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    const QImage icon = appIconImage();
    QCOMPARE(icon.size(), QSize(256, 256));
    QCOMPARE(icon.depth(), 32);
    QVERIFY(icon.hasAlphaChannel());
    QVERIFY(!w.windowIcon().isNull());
}

void MainWindowTest::usagePageIsFixedAndReadOnly()
{
    WindowFixture f;
    auto* usage = f.find<QTextEdit>(QStringLiteral("超级编辑框1"));
    QVERIFY(usage->isReadOnly());
    const QString text = usageText();
    // The usage text opens with 109 blanks and a CRLF, and holds 13 CRLF breaks in all.
    QVERIFY(text.startsWith(QString(109, QLatin1Char(' ')) + QStringLiteral("\r\n1、端口号：")));
    QVERIFY(text.endsWith(QStringLiteral("或16字节+用户数据")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 13);
    // The widget holds the text with plain \n line ends, so the comparison is against the CRLF
    // text with each break turned into \n.
    QCOMPARE(usage->toPlainText(),
             QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(usage->palette().color(QPalette::Base), QColor(236, 236, 236));
}

void MainWindowTest::verifyLinkButtons(const WindowFixture& f, bool enabled)
{
    // Inside this helper, a failed QVERIFY2 returns at the first button that differs, naming it.
    for (const char* name : linkButtonNames)
        QVERIFY2(f.button(QString::fromUtf8(name))->isEnabled() == enabled, name);
    // These never depend on the port.
    for (const char* name : {"按钮1", "按钮3", "按钮003", "按钮004", "按钮13"})
        QVERIFY2(f.button(QString::fromUtf8(name))->isEnabled(), name);
}

void MainWindowTest::startUpState()
{
    WindowFixture f;
    QCOMPARE(f.window->statusText(), QStringLiteral("状态：串口未打开..."));
    QCOMPARE(f.find<QTabWidget>(QStringLiteral("选择夹1"))->currentIndex(), 0);
    QCOMPARE(f.button(QStringLiteral("按钮1"))->text(), QStringLiteral("启动"));
    QCOMPARE(f.find<QPlainTextEdit>(QStringLiteral("编辑框4"))->toPlainText(), QString());
    QCOMPARE(f.window->windowTitle(), base + f.window->automaticConfigFile());
    // A fresh window has its port closed, so every link button starts disabled.
    verifyLinkButtons(f, false);
}

void MainWindowTest::typedLettersBecomeUpperCaseWhereAsked()
{
    WindowFixture f;
    // typed clears the box and types real key events, so any input handling on the box applies,
    // which setText would bypass.
    auto typed = [&](const char* name, const QString& keys) {
        auto* edit = f.find<QLineEdit>(QString::fromUtf8(name));
        edit->clear();
        QTest::keyClicks(edit, keys);
        return edit->text();
    };
    QCOMPARE(typed("编辑框5", QStringLiteral("ab 0f")), QStringLiteral("AB 0F"));
    QCOMPARE(typed("编辑框101", QStringLiteral("0a")), QStringLiteral("0A"));
    QCOMPARE(typed("编辑框223", QStringLiteral("fd")), QStringLiteral("FD"));
    // The port and baud boxes keep lower-case letters as typed.
    QCOMPARE(typed("编辑框1", QStringLiteral("com")), QStringLiteral("com"));
    // No length limit in the data and test boxes.
    const QString longText(40000, QLatin1Char('A'));
    f.find<QLineEdit>(QStringLiteral("编辑框5"))->setText(longText);
    QCOMPARE(f.find<QLineEdit>(QStringLiteral("编辑框5"))->text().size(), longText.size());
    QCOMPARE(typed("编辑框2", QStringLiteral("ab")), QStringLiteral("ab"));
}

void MainWindowTest::selectorIndicesAreClamped_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("relay");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("selected");
    // Relay 20 is held at the last choice: 17 (场景) in areas 1 and 2, but 16 in the feedback area.
    // Function 3 (点动) stays 3 in area 1 but becomes 1 in the feedback area's two-item list. Any
    // negative value gives -1, an empty selection.
    QTest::newRow("relay 20, area 1: scene") << 1 << true << 20 << 17;
    QTest::newRow("relay 20, area 2: scene") << 50 << true << 20 << 17;
    QTest::newRow("relay 20, feedback: relay 16") << 83 << true << 20 << 16;
    QTest::newRow("function 3, area 1: jog") << 1 << false << 3 << 3;
    QTest::newRow("function 3, feedback: on") << 123 << false << 3 << 1;
    QTest::newRow("-5 clears") << 41 << true << -5 << -1;
    QTest::newRow("-1 clears") << 42 << false << -1 << -1;
    QTest::newRow("0 selects") << 7 << true << 0 << 0;
}

void MainWindowTest::selectorIndicesAreClamped()
{
    QFETCH(int, entry);
    QFETCH(bool, relay);
    QFETCH(int, value);
    QFETCH(int, selected);
    // Each row sets its value before reading it back, so the rows on the shared window do not
    // depend on their order.
    WindowFixture& f = shared();
    LearningTable& table = f.window->learningTable();
    if (relay) {
        table.setRelayIndex(entry, value);
        QCOMPARE(table.relayIndex(entry), selected);
    } else {
        table.setFunctionIndex(entry, value);
        QCOMPARE(table.functionIndex(entry), selected);
    }
    // An empty selection must also show no text in the selector.
    if (selected == -1)
        QCOMPARE(
            (relay ? table.relaySelector(entry) : table.functionSelector(entry))->currentText(),
            QString());
}

void MainWindowTest::startOnTheTtyShowsItsSettings_data()
{
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("linkedAs");
    QTest::addColumn<QString>("baudText");
    QTest::addColumn<QString>("status");
    // The port text's leading blanks and sign are skipped, and its digits, full-width ones
    // included, are read up to the first non-digit. No number, or 0, gives port 1; "COM3" begins
    // with a letter and so is port 1. The baud "１９２００bps" reads as 19200.
    const QString at1 = QStringLiteral("状态：串口号:1,波特率:9600,数据位:8,停止位:1,奇偶效验:假");
    QTest::newRow("port 1") << "1" << 1 << "9600" << at1;
    QTest::newRow("0 is clamped to 1") << "0" << 1 << "9600" << at1;
    QTest::newRow("empty box is port 1") << "" << 1 << "9600" << at1;
    QTest::newRow("COM3 has no leading number") << "COM3" << 1 << "9600" << at1;
    QTest::newRow("full-width digit")
        << "３" << 3 << "9600"
        << QStringLiteral("状态：串口号:3,波特率:9600,数据位:8,停止位:1,奇偶效验:假");
    QTest::newRow("blanks, sign, trailing text")
        << " +12x" << 12 << "１９２００bps"
        << QStringLiteral("状态：串口号:12,波特率:19200,数据位:8,停止位:1,奇偶效验:假");
}

void MainWindowTest::startOnTheTtyShowsItsSettings()
{
    QFETCH(QString, portText);
    QFETCH(int, linkedAs);
    QFETCH(QString, baudText);
    QFETCH(QString, status);
    WindowFixture f;
    // The pseudo-terminal is linked as COM<linkedAs> in the ports folder, the name the parsed port
    // text has to lead to.
    QVERIFY(f.bus.linkAs(f.folder.path() + QStringLiteral("/ports"), linkedAs));
    QVERIFY(f.openPort(portText, baudText));
    QCOMPARE(f.window->statusText(), status);
    QCOMPARE(f.button(QStringLiteral("按钮1"))->text(), QStringLiteral("关闭"));
    verifyLinkButtons(f, true);

    // "关闭" does not close: it opens the port again with the boxes as they are now.
    f.click(QStringLiteral("按钮1"));
    // The click on 关闭 must leave the port open with the same settings shown.
    QVERIFY(f.window->serialPort().isOpen());
    QCOMPARE(f.window->statusText(), status);
}

void MainWindowTest::startOnMissingPortShowsClosedState()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    // Moving to a port that leads nowhere closes the old one and shows the closed state.
    QVERIFY(!f.openPort(QStringLiteral("99")));
    QVERIFY(!f.window->serialPort().isOpen());
    QCOMPARE(f.button(QStringLiteral("按钮1"))->text(), QStringLiteral("启动"));
    QCOMPARE(f.window->statusText(), QStringLiteral("状态：串口未打开..."));
    verifyLinkButtons(f, false);
    // A port that fails to open is only logged; no message box is shown.
    QVERIFY(f.dialogs.shown.empty()); // no box for a port failure
}

void MainWindowTest::lostPortIsSaidAndWaitedFor()
{
    WindowFixture f;
    const QString ports = f.folder.filePath(QStringLiteral("ports"));
    // The first bus is held in a pointer so it can be destroyed once the window has noticed the
    // loss, before a second bus takes the same link.
    auto first = std::make_unique<PtyBus>();
    QVERIFY(first->linkAs(ports, 2));
    QVERIFY(f.openPort(QStringLiteral("2")));
    const QString link = ports + QStringLiteral("/COM2");

    // The cable is pulled: the far end goes away, and with it the line.
    first->hangUp();
    // The loss is noticed asynchronously, so the check is retried until the port reads as closed.
    QTRY_VERIFY(!f.window->serialPort().isOpen());
    first.reset();
    QCOMPARE(f.button(QStringLiteral("按钮1"))->text(), QStringLiteral("启动"));
    QCOMPARE(f.window->statusText(), QStringLiteral("状态：串口已断开，等待重新连接..."));
    verifyLinkButtons(f, false);
    auto* log = f.find<QPlainTextEdit>(QStringLiteral("编辑框4"));
    const QString lostLine = QStringLiteral("串口已断开：%1（设备已断开），等待重新连接……").arg(link);
    // The lost line appears exactly once: waiting for the port does not repeat it.
    QCOMPARE(log->toPlainText().count(lostLine), 1);

    // It comes back on the same link, as a module started again would, on a new line.
    PtyBus second;
    QVERIFY(second.linkAs(ports, 2));
    // The window reopens the port by itself, with no click, and is allowed up to 20 s.
    QTRY_VERIFY_WITH_TIMEOUT(f.window->serialPort().isOpen(), 20000);
    QVERIFY(f.window->statusText().startsWith(QStringLiteral("状态：串口号:2,波特率:9600")));
    QCOMPARE(log->toPlainText().count(QStringLiteral("串口已重新连接：%1").arg(link)), 1);
    verifyLinkButtons(f, true);
    // "A1 B2" is two bytes on the line, 0xA1 and 0xB2. They are compared through toHex with a
    // space separator.
    f.find<QLineEdit>(QStringLiteral("编辑框5"))->setText(QStringLiteral("A1 B2"));
    f.click(QStringLiteral("按钮13"));
    QVERIFY(second.waitForBytes(2, 20000));
    QCOMPARE(second.received().toHex(' ').toUpper(), QByteArray("A1 B2"));
    // The reconnect did not log a second loss.
    QCOMPARE(log->toPlainText().count(lostLine), 1);
}

void MainWindowTest::failedStartSaysWhy_data()
{
    QTest::addColumn<QString>("what"); // stands at ports/COM7
    QTest::addColumn<QString>("line"); // %1: the ports folder, %2: the device, %3: a process id

    // Each row puts something different at ports/COM7, and its expected line is compared as the
    // start of the last log line, after the placeholders are filled in.
    QTest::newRow("a number with no device")
        << "nothing" << "启动失败：端口7：没有对应的串口设备（%1 中没有 COM7；";
    QTest::newRow("a link to a missing target")
        << "dangling link"
        << "启动失败：端口7（%1/COM7）：链接 %1/COM7 指向的 /dev/没有这个设备 不存在（";
    QTest::newRow("a FIFO") << "fifo" << "启动失败：端口7（%1/COM7）：不是串口设备，而是一个管道（FIFO）";
    QTest::newRow("a regular file")
        << "file" << "启动失败：端口7（%1/COM7）：不是串口设备，而是一个普通文件";
    QTest::newRow("a device held by another program")
        << "held" << "启动失败：端口7（%1/COM7）：设备正被其他程序占用：sleep（进程 %3）";
    QTest::newRow("a session's terminal")
        << "session" << "启动失败：端口7（%1/COM7）：这是sleep（进程 %3）的控制终端";
    QTest::newRow("a simulated module's link left behind")
        << "stale link" << "启动失败：端口7（%1/COM7）：模拟继电器模块已不在运行（链接 %1/COM7 是它留下的，指向 %2）";
}

void MainWindowTest::failedStartSaysWhy()
{
    QFETCH(QString, what);
    QFETCH(QString, line);

    WindowFixture f;
    const QString ports = f.folder.filePath(QStringLiteral("ports"));
    const int number = 7;
    const QString path = ports + QStringLiteral("/COM%1").arg(number);
    PtyBus bus;
    QProcess holder; // a program that has the device open, or as its session's terminal
    // The "nothing" row creates no entry at all, so COM7 simply does not exist.
    if (what == QLatin1String("dangling link")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/没有这个设备"), path));
    } else if (what == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (what == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("held") || what == QLatin1String("session")) {
        QVERIFY(bus.linkAs(ports, number));
        // The sleeping process gets the pseudo-terminal's slave side as its standard input, so it
        // has the device open. With setsid --ctty, that device also becomes the controlling
        // terminal of its new session.
        holder.setStandardInputFile(bus.slavePath());
        if (what == QLatin1String("held"))
            holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
        else // setsid becomes sleep, keeping its process id
            holder.start(QStringLiteral("setsid"),
                         {QStringLiteral("--ctty"), QStringLiteral("sleep"), QStringLiteral("60")});
        QVERIFY(holder.waitForStarted(10000));
    } else if (what == QLatin1String("stale link")) {
        // The link points at a live pseudo-terminal that no module is running for.
        QVERIFY(QFile::link(bus.slavePath(), path)); // no module marks it
    }
    // The guard ends the holder on every way out of the function, failed checks included, so no
    // sleep outlives the test.
    const auto endHolder = qScopeGuard([&] {
        holder.kill();
        holder.waitForFinished(10000);
    });
    // The placeholders are replaced one after another. For a row without a holder, processId is 0,
    // and that row's line has no %3 to use it.
    const QString expected = QString(line)
                                 .replace(QStringLiteral("%1"), ports)
                                 .replace(QStringLiteral("%2"), bus.slavePath())
                                 .replace(QStringLiteral("%3"), QString::number(holder.processId()));
    auto* log = f.find<QPlainTextEdit>(QStringLiteral("编辑框4"));
    // The holder opens the device as it starts; the start is tried until it has.
    QTRY_VERIFY2_WITH_TIMEOUT(
        (f.openPort(QString::number(number)), log->toPlainText().contains(expected)),
        qPrintable(log->toPlainText()), 20000);
    const QString text = log->toPlainText();
    // The log's last line is taken after trimming trailing blank lines. It must carry the expected
    // reason, so an earlier matching line cannot pass for the latest try.
    const QString last = text.trimmed().section(QLatin1Char('\n'), -1);
    QVERIFY2(last.startsWith(expected), qPrintable(text));
    QVERIFY(!f.window->serialPort().isOpen());
    QCOMPARE(f.window->statusText(), QStringLiteral("状态：串口未打开..."));
    QVERIFY(f.dialogs.shown.empty());
    // Nothing was written anywhere.
    QVERIFY(bus.received().isEmpty());
    if (what == QLatin1String("file"))
        QCOMPARE(QFileInfo(path).size(), 0);
}

void MainWindowTest::alwaysOnTopFollowsTheBox()
{
    WindowFixture f;
    auto* box = f.find<QCheckBox>(QStringLiteral("选择框3"));
    // In Qt, changing a shown window's flags hides it, so each toggle of the stay-on-top hint is
    // also checked to leave the window visible.
    box->click();
    QVERIFY(f.window->windowFlags() & Qt::WindowStaysOnTopHint);
    QVERIFY(f.window->isVisible());
    box->click();
    QVERIFY(!(f.window->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(f.window->isVisible());
}

void MainWindowTest::enterDoesWhatTheButtonDoes_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("portOpenFirst");
    QTest::addColumn<QByteArray>("onTheBus"); // hex; empty: the port is opened, nothing sent

    // Return in the port or baud box acts like Start. Return in the test box sends its hex, and
    // the 4 hex digits expected are waited for as 2 bytes.
    QTest::newRow("port box starts the port") << "编辑框1" << "1" << false << QByteArray();
    QTest::newRow("baud box starts the port") << "编辑框2" << "9600" << false << QByteArray();
    QTest::newRow("test box sends") << "编辑框5" << "a1 b2" << true << QByteArray("A1B2");
}

void MainWindowTest::enterDoesWhatTheButtonDoes()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(bool, portOpenFirst);
    QFETCH(QByteArray, onTheBus);

    WindowFixture f;
    if (portOpenFirst)
        QVERIFY(f.openPort());
    // Both serial boxes hold usable values, so Return in either one can open the port.
    f.find<QLineEdit>(QStringLiteral("编辑框1"))->setText(QStringLiteral("1"));
    f.find<QLineEdit>(QStringLiteral("编辑框2"))->setText(QStringLiteral("9600"));
    auto* edit = f.find<QLineEdit>(box);
    edit->clear();
    QTest::keyClicks(edit, typed);
    QTest::keyClick(edit, Qt::Key_Return);
    QVERIFY(f.window->serialPort().isOpen());
    QCOMPARE(f.button(QStringLiteral("按钮1"))->text(), QStringLiteral("关闭"));
    if (!onTheBus.isEmpty()) {
        QVERIFY(f.bus.waitForBytes(onTheBus.size() / 2, 20000));
        QCOMPARE(f.bus.received().toHex().toUpper(), onTheBus);
    }
}

void MainWindowTest::tabFollowsTheReadingOrder()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    // Keyboard focus moves only in an active window, so the focus checks wait for activation.
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto* start = f.find<QLineEdit>(QStringLiteral("编辑框1"));
    start->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), start);
    // The serial group, the log, the configuration group, the page tabs, the entries of the
    // page in their numbers' order, then the test box and the page's buttons.
    QStringList expected = {"编辑框1", "编辑框2", "按钮1",  "按钮3",  "选择框3", "编辑框4",
                            "按钮003", "按钮004", "按钮007", "按钮008", "组合框1", "按钮005",
                            "qt_tabwidget_tabbar"};
    // Page 0 holds entries 1 to 41, each visited as relay, function, then data.
    for (int entry = 1; entry <= 41; ++entry)
        expected << QStringLiteral("组合框%1").arg(entry, 3, 10, QLatin1Char('0'))
                 << QStringLiteral("组合框%1").arg(600 + entry)
                 << QStringLiteral("编辑框%1").arg(100 + entry);
    // The order wraps back to 编辑框1 after the page's buttons. The hidden 组合框2 and 按钮006 are never
    // reached, nor are controls of other pages. The full cycle is 13 + 123 + 5 = 141 names.
    expected << "编辑框5" << "按钮13" << "按钮002" << "按钮001" << "编辑框1";
    QStringList visited{start->objectName()};
    // Tab is pressed until as many names are collected as expected, then the whole list is
    // compared at once, so a wrong order shows in full.
    while (visited.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(visited, expected);
}

void MainWindowTest::refusedTextIsShownWhereItStands_data()
{
    QTest::addColumn<int>("entry"); // 0: the test box
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("page");

    // Entry 60 holds "G", which is not a hex digit; entry 123 holds 99 characters; the test box
    // holds "XY". The page column is where each box stands: 1 for area 2, 2 for the feedback area,
    // 0 for the test box.
    QTest::newRow("area 2, from another page") << 60 << "12 3G" << 1;
    QTest::newRow("feedback area, too long") << 123 << QString(99, QLatin1Char('A')) << 2;
    QTest::newRow("test box") << 0 << "XY" << 0;
}

void MainWindowTest::refusedTextIsShownWhereItStands()
{
    QFETCH(int, entry);
    QFETCH(QString, text);
    QFETCH(int, page);

    WindowFixture f;
    QVERIFY(f.openPort());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    auto* tabs = f.find<QTabWidget>(QStringLiteral("选择夹1"));
    // Starting from the usage page shows that the refusal switches the tabs to the box's own page.
    tabs->setCurrentIndex(3);
    QLineEdit* box = entry > 0 ? f.window->learningTable().dataBox(entry)
                               : f.find<QLineEdit>(QStringLiteral("编辑框5"));
    box->setText(text);
    // The write is called directly with the entry's area number, the same path a page's write
    // button takes.
    if (entry > 0)
        f.window->writeLearningPage(LearningTable::areaOfEntry(entry));
    else
        f.window->sendTestText();
    QCOMPARE(f.dialogs.shown.size(), std::size_t(1)); // the refusal, as before
    QCOMPARE(tabs->currentIndex(), page);
    QTRY_COMPARE(QApplication::focusWidget(), box);
    // The whole refused text is selected and kept unchanged in the box.
    QCOMPARE(box->selectedText(), text);
    QCOMPARE(box->text(), text);
    // A refused text sends nothing.
    QVERIFY(f.bus.received().isEmpty());
}

void MainWindowTest::focusComesBackToTheButtonAfterAWrite()
{
    WindowFixture f;
    QVERIFY(f.openPort());
    QVERIFY(QTest::qWaitForWindowActive(f.window.get()));
    QPushButton* write = f.button(QStringLiteral("按钮001"));
    write->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), write);
    f.dialogs.answerNext(UserDialogs::answerCancel); // "确认写入": the short way through
    // Space activates the focused button the way a keyboard user would.
    QTest::keyClick(write, Qt::Key_Space);
    // Greyed while it ran, the button has the focus again, not the port box.
    QCOMPARE(f.dialogs.shown.size(), std::size_t(1));
    // After the write, focus is back on the button that started it.
    QCOMPARE(QApplication::focusWidget(), write);
}

// The tests build windows, so QTEST_MAIN creates a full QApplication.
QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
