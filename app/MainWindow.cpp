#include "app/MainWindow.h"

#include "app/AppIcon.h"
#include "app/ControlValues.h"
#include "app/FrameCapture.h"
#include "app/LearningTable.h"
#include "app/ReceiveMonitor.h"
#include "app/Theme.h"
#include "app/UserDialogs.h"
#include "app/WindowLayout.h"
#include "app/WindowProcedureHost.h"
#include "common/DataFolder.h"
#include "common/LearningAreas.h"
#include "common/NumberText.h"
#include "common/ToolWindow.h"
#include "config/ConfigKeeper.h"
#include "link/PortLocator.h"
#include "link/PortWatcher.h"
#include "link/SerialPort.h"
#include "protocol/Frames.h"
#include "protocol/Procedures.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <QStatusBar>
#include <QTextEdit>
#include <QTabBar>
#include <QTimer>
#include <QToolTip>

#include <algorithm>

const QString MainWindow::titleBase = QStringLiteral("TVK配置程序_继电器模块_V1.1   ");
const QString MainWindow::closedStatus = QStringLiteral("状态：串口未打开...");
const QString MainWindow::lostStatus = QStringLiteral("状态：串口已断开，等待重新连接...");
const QString MainWindow::fileFilter = QStringLiteral("配置文件(*.tvkcf)");

namespace {

// Asked when a close could keep the table in no file at all.
const QString tableNotKeptQuestion =
    QStringLiteral("表格没能保存到任何文件，关闭窗口后将丢失。\r\n"
                   "按“确定”仍然关闭；按“取消”留在窗口中，可以用“另存文件”保存到别处。");

// The window's client area: the four groups and the status bar below them.
constexpr int clientWidth = 1072;
constexpr int groupsHeight = 652;
constexpr int statusBarHeight = 20;
// On a screen too small for the window, it may still be made this small; the content scrolls.
constexpr int minimumScrolledWidth = 400;
constexpr int minimumScrolledHeight = 300;

QGroupBox* makeGroup(QWidget* parent, const QString& name, const QString& caption,
                     const QRect& place)
{
    auto* group = new QGroupBox(caption, parent);
    group->setObjectName(name);
    group->setGeometry(place);
    return group;
}

QLabel* makeLabel(QWidget* parent, const QString& name, const QString& text, const QRect& place)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(place);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

QLineEdit* makeCentredEdit(QWidget* parent, const QString& name, const QString& text,
                           const QRect& place)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(place);
    edit->setAlignment(Qt::AlignCenter);
    return edit;
}

} // namespace

MainWindow::MainWindow(const QString& dataFolder, UserDialogs& dialogs, QWidget* parent)
    : QMainWindow(parent), m_dataFolder(dataFolder), m_dialogs(dialogs),
      m_keeper(std::make_unique<ConfigKeeper>(dataFolder)),
      m_locator(std::make_unique<PortLocator>(portsFolder(dataFolder)))
{
    const PortLocator* locator = m_locator.get();
    m_port = new SerialPort([locator](int n) { return locator->deviceFor(n); }, this);
    m_port->setObjectName(QStringLiteral("端口1"));
    m_port->setNoDeviceExplanation([locator](int n) { return locator->whyNoDevice(n); });
    m_portWatcher = new PortWatcher(this);
    buildWindow();
    connectHandlers();
    m_capture = new FrameCapture(*this, *m_table, *m_monitor, *m_log, *m_tabs, *m_port, m_dialogs);
    // The window is created: start-up runs to its end before any input is handled.
    startUp();
}

MainWindow::~MainWindow()
{
    if (!m_shutDownDone)
        shutDown();
}

void MainWindow::buildWindow()
{
    setWindowTitle(titleBase);
    setWindowIcon(appIcon());
    // Minimise and close, no maximise; the size is fixed.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);

    // The client area scrolls where the screen is too small to show it whole; otherwise the
    // window is exactly as large as the client area, and nothing scrolls.
    auto* scroller = new QScrollArea(this);
    scroller->setObjectName(QStringLiteral("clientScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    scroller->setWidgetResizable(false);
    // It scrolls to whichever control takes the focus, and takes none itself.
    scroller->setFocusPolicy(Qt::NoFocus);
    auto* client = new QWidget;
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(clientWidth, groupsHeight);
    scroller->setWidget(client);
    scroller->viewport()->setAutoFillBackground(false);
    client->setAutoFillBackground(false);
    setCentralWidget(scroller);

    QGroupBox* serialGroup =
        makeGroup(client, QStringLiteral("分组框2"), QStringLiteral("串口"), QRect(0, 0, 184, 152));
    QGroupBox* configGroup = makeGroup(client, QStringLiteral("分组框4"), QStringLiteral("配置"),
                                       QRect(704, 0, 360, 152));
    buildSerialGroup(serialGroup);
    buildReceiveGroup(makeGroup(client, QStringLiteral("分组框1"), QStringLiteral("接收\\反馈"),
                                QRect(184, 0, 512, 152)));
    buildConfigGroup(configGroup);
    buildLearningGroup(makeGroup(client, QStringLiteral("分组框3"),
                                 QStringLiteral("学习区-填入十六进制数据"),
                                 QRect(0, 160, 1072, 492)));
    buildButtons({serialGroup, configGroup, m_tabs->layer(0), m_tabs->layer(1), m_tabs->layer(2)});

    QStatusBar* bar = statusBar();
    bar->setObjectName(QStringLiteral("状态条1"));
    bar->setSizeGripEnabled(false);
    bar->setFixedHeight(statusBarHeight);
    m_statusPane = new QLabel(QStringLiteral("状态："), bar);
    m_statusPane->setObjectName(QStringLiteral("statusPane"));
    m_statusPane->setFixedWidth(354);
    m_statusPane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    bar->addWidget(m_statusPane);

    setFixedSize(clientWidth, groupsHeight + statusBarHeight);
    setReadingTabOrder(client);
}

void MainWindow::buildSerialGroup(QGroupBox* group)
{
    makeLabel(group, QStringLiteral("透明标签1"), QStringLiteral("端口号："),
              QRect(14, 33, 43, 16));
    m_portBox = makeCentredEdit(group, QStringLiteral("编辑框1"), QStringLiteral("1"),
                                QRect(62, 29, 98, 22));
    m_portBox->installEventFilter(this); // its tooltip shows which device each number opens
    makeLabel(group, QStringLiteral("透明标签2"), QStringLiteral("波特率："),
              QRect(14, 64, 48, 16));
    m_baudBox = makeCentredEdit(group, QStringLiteral("编辑框2"), QStringLiteral("9600"),
                                QRect(62, 61, 98, 21));
    m_onTopBox = new QCheckBox(QStringLiteral("在所有窗口最前端"), group);
    m_onTopBox->setObjectName(QStringLiteral("选择框3"));
    m_onTopBox->setGeometry(12, 125, 120, 20);
}

void MainWindow::buildReceiveGroup(QGroupBox* group)
{
    m_log = new QPlainTextEdit(group);
    m_log->setObjectName(QStringLiteral("编辑框4"));
    m_log->setGeometry(8, 13, 488, 129);
    m_log->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_log->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_log->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Tab moves on to the next control, as everywhere else in the window.
    m_log->setTabChangesFocus(true);
    m_idleTimer = new QTimer(this);
    m_idleTimer->setObjectName(QStringLiteral("时钟1"));
    m_monitor = new ReceiveMonitor(m_log, m_idleTimer, this);
}

void MainWindow::buildConfigGroup(QGroupBox* group)
{
    m_modeSelector =
        makeSelector(group, QStringLiteral("组合框1"), QRect(8, 125, 88, 20), frames::modeNames);

    QStringList addresses;
    for (int value = 0; value <= 0xFE; ++value)
        addresses.append(QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper());
    m_addressSelector =
        makeSelector(group, QStringLiteral("组合框2"), QRect(184, 125, 88, 20), addresses);
    m_addressSelector->hide();
}

void MainWindow::buildLearningGroup(QGroupBox* group)
{
    QStringList pageCaptions;
    for (int area = 1; area <= learning::areaCount; ++area)
        pageCaptions.append(QString::fromUtf16(learning::area(area).pageCaption));
    pageCaptions.append(QStringLiteral("使用说明"));
    m_tabs = new PagedTabControl(group, pageCaptions);
    m_tabs->setObjectName(QStringLiteral("选择夹1"));
    m_tabs->setGeometry(7, 16, 1060, 472);

    m_table = std::make_unique<LearningTable>(
        std::array<QWidget*, 3>{m_tabs->layer(0), m_tabs->layer(1), m_tabs->layer(2)});

    m_testBox =
        makeUpperCaseEdit(m_tabs->layer(0), QStringLiteral("编辑框5"), QRect(720, 280, 337, 48));
    QFont testFont;
    testFont.setPixelSize(12);
    testFont.setWeight(QFont::Normal);
    m_testBox->setFont(testFont);

    auto* usage = new QTextEdit(m_tabs->layer(3));
    usage->setObjectName(QStringLiteral("超级编辑框1"));
    usage->setGeometry(4, 24, 736, 408);
    usage->setReadOnly(true);
    usage->setFrameShape(QFrame::NoFrame);
    usage->setLineWrapMode(QTextEdit::WidgetWidth);
    usage->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    usage->setAutoFillBackground(true);
    QPalette usagePalette = usage->palette();
    usagePalette.setColor(QPalette::Base, QColor(236, 236, 236));
    usage->setPalette(usagePalette);
    usage->setFont(QFont(QStringLiteral("宋体"), 9));
    usage->setPlainText(usageText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));

    m_progress = new QProgressBar(group);
    m_progress->setObjectName(QStringLiteral("进度条1"));
    m_progress->setGeometry(7, 477, 1050, 10);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->raise(); // over the lowest strip of the tab control, on every page
}

// Every button of the window, with its place and what a click does. The nine that need an
// open port come first, in the order both link-button routines set them.
struct MainWindow::ButtonRow
{
    enum Parent { SerialGroup, ConfigGroup, AreaPage1, AreaPage2, FeedbackPage };
    const char16_t* name;
    const char16_t* caption;
    Parent parent;
    QRect place;
    bool needsPort;
    void (*handler)(MainWindow&);
    QPushButton* MainWindow::*member = nullptr; // kept by the window, where it needs the button
};

void MainWindow::buildButtons(const std::array<QWidget*, 5>& parents)
{
    // The erase and page-write buttons stand at the same places on every learning page.
    constexpr QRect erasePlace(777, 383, 100, 35);
    constexpr QRect writePlace(902, 383, 100, 35);
    using Row = ButtonRow;
    using W = MainWindow;
    // clang-format off
    static const Row rows[] = {
        {u"按钮001", u"本页写入模块",            Row::AreaPage1,    writePlace,          true,  [](W& w) { w.writeLearningPage(1); }},
        {u"按钮002", u"擦除模块学习区1",         Row::AreaPage1,    erasePlace,          true,  [](W& w) { w.eraseLearningArea(1); }},
        {u"按钮007", u"重置并进\r\n入配网状态", Row::ConfigGroup,  {190, 16, 72, 35},   true,  [](W& w) { w.enterNetworkConfigMode(); }},
        {u"按钮008", u"生成开\r\n关面板",       Row::ConfigGroup,  {275, 16, 72, 35},   true,  [](W& w) { w.generateSwitchPanel(); }},
        {u"按钮005", u"设置模式",                Row::ConfigGroup,  {100, 125, 72, 20},  true,  [](W& w) { w.setContactMode(); }},
        {u"按钮9",   u"本页写入模块",            Row::AreaPage2,    writePlace,          true,  [](W& w) { w.writeLearningPage(2); }},
        {u"按钮10",  u"擦除模块学习区2",         Row::AreaPage2,    erasePlace,          true,  [](W& w) { w.eraseLearningArea(2); }},
        {u"按钮11",  u"擦除模块反馈区",          Row::FeedbackPage, erasePlace,          true,  [](W& w) { w.eraseLearningArea(3); }},
        {u"按钮12",  u"本页写入模块",            Row::FeedbackPage, writePlace,          true,  [](W& w) { w.writeLearningPage(3); }},
        {u"按钮1",   u"启动",                    Row::SerialGroup,  {14, 91, 70, 30},    false, [](W& w) { w.startLink(); }, &W::m_startButton},
        {u"按钮3",   u"清空→",                   Row::SerialGroup,  {98, 91, 70, 30},    false, [](W& w) { w.m_monitor->clearLog(); }},
        {u"按钮003", u"打开文件",                Row::ConfigGroup,  {8, 16, 72, 35},     false, [](W& w) { w.openConfigurationFile(); }},
        {u"按钮004", u"另存文件",                Row::ConfigGroup,  {93, 16, 72, 35},    false, [](W& w) { w.saveConfigurationAs(); }},
        // The panels' address command: built, but never shown.
        {u"按钮006", u"设置地址",                Row::ConfigGroup,  {276, 125, 72, 20},  false, [](W& w) { w.setPanelAddress(); }, &W::m_addressButton},
        {u"按钮13",  u"发送测试↑",               Row::AreaPage1,    {832, 336, 100, 35}, false, [](W& w) { w.sendTestText(); }, &W::m_testButton},
    };
    // clang-format on
    for (const Row& row : rows) {
        QPushButton* button = makeButton(parents[row.parent], QString::fromUtf16(row.name),
                                         QString::fromUtf16(row.caption), row.place);
        const auto handler = row.handler;
        connect(button, &QPushButton::clicked, this, [this, handler] { handler(*this); });
        if (row.needsPort)
            m_linkButtons.push_back(button);
        if (row.member)
            this->*row.member = button;
    }
    m_addressButton->hide();
}

void MainWindow::setReadingTabOrder(QWidget* client)
{
    const auto place = [client](const QWidget* w) {
        const QPoint at = w->mapTo(client, QPoint(0, 0));
        return std::make_pair(at.y(), at.x());
    };
    // The controls of `within` that take the focus by Tab and are not kept hidden, as read.
    const auto controlsOf = [&](QWidget* within, const QList<QWidget*>& skip) {
        QList<QWidget*> controls;
        for (QWidget* w : within->findChildren<QWidget*>()) {
            // Only the window's own controls: a selector's list is a window of its own.
            if ((w->focusPolicy() & Qt::TabFocus) && !w->isHidden() && !skip.contains(w) &&
                w->window() == this)
                controls.append(w);
        }
        std::stable_sort(controls.begin(), controls.end(),
                         [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
        return controls;
    };

    QList<QWidget*> order;
    QList<QGroupBox*> groups = client->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
    std::stable_sort(groups.begin(), groups.end(),
                     [&](QWidget* a, QWidget* b) { return place(a) < place(b); });
    for (QGroupBox* group : groups) {
        if (!group->isAncestorOf(m_tabs)) {
            order += controlsOf(group, {});
            continue;
        }
        // The learning group: the page tabs, then each page with its entries in their numbers'
        // order (down each column, as they are numbered), then the rest of the page as read.
        // The tab strip takes the focus; the tab control around it does not stand for it
        // elsewhere in the order.
        m_tabs->setFocusProxy(nullptr);
        m_tabs->setFocusPolicy(Qt::NoFocus);
        order.append(m_tabs->tabBar());
        for (int page = 0; page < m_tabs->pageCount(); ++page) {
            QList<QWidget*> entries;
            if (page < learning::areaCount) {
                const learning::Area& area = learning::area(page + 1);
                for (int entry = area.firstEntry(); entry <= area.lastEntry(); ++entry)
                    entries << m_table->relaySelector(entry) << m_table->functionSelector(entry)
                            << m_table->dataBox(entry);
            }
            order += entries + controlsOf(m_tabs->layer(page), entries);
        }
        order += controlsOf(group, order + QList<QWidget*>{m_tabs});
    }
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

void MainWindow::connectHandlers()
{
    // Enter does what the technician would click next: the port boxes start the port, the
    // test box sends its text.
    connect(m_portBox, &QLineEdit::returnPressed, this, [this] { startLink(); });
    connect(m_baudBox, &QLineEdit::returnPressed, this, [this] { startLink(); });
    connect(m_testBox, &QLineEdit::returnPressed, this, [this] { sendTestText(); });
    connect(m_onTopBox, &QCheckBox::clicked, this, [this] { applyAlwaysOnTop(); });
    // A whole delivery is shown at once: the log's text is the same as byte by byte.
    connect(m_port, &SerialPort::deliveryArrived, m_monitor, &ReceiveMonitor::showReceivedBytes);
    connect(m_port, &SerialPort::lost, this, [this] { portLost(); });
    connect(m_portWatcher, &PortWatcher::returned, this,
            [this](const QString& path) { reopen(path); });
}

void MainWindow::startUp()
{
    m_windowTitleBase = titleBase;
    applyOliveTheme();
    setStatusText(closedStatus);
    m_monitor->clearLog();
    if (windowTitle() == m_windowTitleBase) {
        m_configPath = automaticConfigFile();
        loadConfiguration();
        setCaptionToConfigPath();
    }
    m_tabs->setCurrentIndex(0);
    disableLinkButtons();
}

void MainWindow::shutDown()
{
    m_closing = true;
    m_shutDownDone = true;
    m_configPath = automaticConfigFile();
    saveConfiguration();
    m_port->close();
}

bool MainWindow::endSession()
{
    m_sessionEnding = true;
    m_dialogs.endSession();
    if (!m_shutDownDone)
        close();
    if (!m_shutDownDone)
        shutDown(); // a window that was never shown
    return m_keeper->tableKept();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (!m_shutDownDone)
        shutDown();
    // A table kept in no file would go with the window. The technician who closed it is
    // there to choose: stay and save it elsewhere, or let it go. A session that is ending
    // has nobody to ask.
    if (!m_keeper->tableKept() && !m_sessionEnding &&
        m_dialogs.showMessage(tableNotKeptQuestion, UserDialogs::infoCaption, true) ==
            UserDialogs::answerCancel) {
        event->ignore();
        m_closing = false;
        m_shutDownDone = false;
        showClosedState(); // the port was closed for the shutdown
        return;
    }
    event->accept();
}

QString MainWindow::automaticConfigFile() const
{
    return m_keeper->automaticFile();
}

void MainWindow::setCaptionToConfigPath()
{
    setWindowTitle(m_windowTitleBase + m_configPath);
}

void MainWindow::setStatusText(const QString& text)
{
    m_statusPane->setText(text);
}

QString MainWindow::statusText() const
{
    return m_statusPane->text();
}

void MainWindow::startLink()
{
    // A click always starts afresh from the boxes, whatever was being waited for.
    m_portWatcher->stop();
    m_port->setDevice(QString());
    m_port->setPortNumber(leadingNumber(m_portBox->text()));
    m_port->setBaudRate(leadingNumber(m_baudBox->text()));
    if (m_port->startWithRetry()) {
        showOpenState();
        return;
    }
    showClosedState();
    // The status pane keeps its words and no box interrupts; the log says why.
    m_monitor->appendOwnText(QStringLiteral("\r\n%1\r\n").arg(m_port->startFailureLine()));
}

void MainWindow::portLost()
{
    showClosedState();
    if (m_closing)
        return;
    setStatusText(lostStatus);
    m_monitor->appendOwnText(QStringLiteral("\r\n%1，等待重新连接……\r\n").arg(m_port->closedReason()));
    m_portWatcher->watch(m_port->lostPath(), m_port->lostDevice());
}

void MainWindow::reopen(const QString& path)
{
    // The procedure that failed is not resumed.
    if (!m_portWatcher->reopen(*m_port, path))
        return;
    showOpenState();
    m_monitor->appendOwnText(
        QStringLiteral("\r\n串口已重新连接：%1\r\n").arg(QDir::toNativeSeparators(path)));
}

void MainWindow::showOpenState()
{
    // Read back from the port, so a clamped port number shows as it was opened.
    setStatusText(QStringLiteral("状态：串口号:%1,波特率:%2,数据位:%3,停止位:%4,奇偶效验:%5")
                      .arg(m_port->portNumber())
                      .arg(m_port->baudRate())
                      .arg(m_port->dataBits())
                      .arg(m_port->stopBitsCode())
                      .arg(m_port->parityCheck() ? QStringLiteral("真") : QStringLiteral("假")));
    enableLinkButtons();
    m_startButton->setText(QStringLiteral("关闭"));
}

void MainWindow::showClosedState()
{
    m_capture->cancelCapture(); // no frame can come
    m_startButton->setText(QStringLiteral("启动"));
    setStatusText(closedStatus);
    disableLinkButtons();
}

void MainWindow::enableLinkButtons()
{
    refreshSendingButtons();
}

void MainWindow::disableLinkButtons()
{
    for (QPushButton* button : m_linkButtons)
        button->setEnabled(false);
}

void MainWindow::refreshSendingButtons()
{
    // A link button works exactly when the port is open and no procedure runs.
    const bool linkUsable = m_port->isOpen() && !m_procedureRunning;
    for (QPushButton* button : m_linkButtons)
        button->setEnabled(linkUsable);
    m_testButton->setEnabled(!m_procedureRunning);
    m_addressButton->setEnabled(!m_procedureRunning);
}

void MainWindow::runProcedure(Duration duration,
                              const std::function<void(BusProcedures&)>& procedure)
{
    if (m_procedureRunning || m_closing)
        return;
    const QPointer<MainWindow> self = this;
    m_procedureRunning = true;
    // Greying the clicked button moves the focus on, often to the port box, where an
    // Enter would restart the port; it goes back to the button afterwards, unless the
    // technician has put it somewhere meanwhile.
    const QPointer<QWidget> clicked = QApplication::focusWidget();
    QPointer<QWidget> movedTo;
    if (duration == Duration::Lasting) {
        refreshSendingButtons();
        movedTo = QApplication::focusWidget();
    }
    // On the stack: a window that goes away during a wait takes nothing with it that the
    // procedure still uses.
    WindowProcedureHost host(*this, m_dialogs, m_progress);
    BusProcedures procedures(host);
    procedure(procedures);
    if (!self)
        return;
    m_procedureRunning = false;
    if (!m_closing && duration == Duration::Lasting) {
        refreshSendingButtons();
        if (clicked && movedTo != clicked && QApplication::focusWidget() == movedTo &&
            clicked->isEnabled())
            clicked->setFocus(Qt::OtherFocusReason);
    }
}

void MainWindow::enterNetworkConfigMode()
{
    runProcedure(Duration::Short, [](BusProcedures& p) {
        p.enterNetworkConfigMode();
    });
}

void MainWindow::generateSwitchPanel()
{
    runProcedure(Duration::Short, [](BusProcedures& p) {
        p.generateSwitchPanel();
    });
}

void MainWindow::setContactMode()
{
    const QPointer<QComboBox> selector = m_modeSelector;
    runProcedure(Duration::Short, [selector](BusProcedures& p) {
        p.setContactMode([selector] { return selector ? selector->currentIndex() : -1; });
    });
}

void MainWindow::setPanelAddress()
{
    const QPointer<QComboBox> selector = m_addressSelector;
    runProcedure(Duration::Short, [selector](BusProcedures& p) {
        p.setPanelAddress([selector] { return selector ? selector->currentText() : QString(); });
    });
}

void MainWindow::eraseLearningArea(int area)
{
    runProcedure(Duration::Lasting, [area](BusProcedures& p) { p.eraseLearningArea(area); });
}

void MainWindow::writeLearningPage(int area)
{
    const QPointer<MainWindow> self = this;
    runProcedure(Duration::Lasting, [self, area](BusProcedures& p) {
        // A refused text is shown where it stands, so that it need not be looked for among 41.
        if (p.writeLearningPage(area) == BusProcedures::Outcome::Rejected && self &&
            !self->m_closing)
            self->showRefusedText(self->m_table->dataBox(p.rejectedEntry()), area - 1);
    });
}

void MainWindow::sendTestText()
{
    const QString typed = m_testBox->text();
    const QPointer<MainWindow> self = this;
    runProcedure(Duration::Short, [self, &typed](BusProcedures& p) {
        if (p.sendTestText(typed) == BusProcedures::Outcome::Rejected && self && !self->m_closing)
            self->showRefusedText(self->m_testBox, 0);
    });
}

void MainWindow::showRefusedText(QLineEdit* box, int page)
{
    m_tabs->setCurrentIndex(page);
    box->setFocus(Qt::OtherFocusReason);
    box->selectAll();
}

void MainWindow::applyAlwaysOnTop()
{
    const bool onTop = m_onTopBox->isChecked();
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a window flag hides the window; bring it back where it was.
    if (wasVisible)
        show();
}

void MainWindow::loadConfiguration()
{
    const KeeperAnswer answer = m_keeper->loadAtStart();
    applyConfigValues(answer.values.value_or(ConfigValues()), *m_table, *m_portBox, *m_baudBox);
    if (!answer.message.isEmpty()) {
        // Told once the window is up, above it.
        QTimer::singleShot(0, this, [this, text = answer.message] {
            if (!m_shutDownDone)
                tell(text);
        });
    }
}

void MainWindow::saveConfiguration()
{
    const KeeperAnswer answer =
        m_keeper->saveAs(m_configPath, collectConfigValues(*m_table, *m_portBox, *m_baudBox));
    if (!answer.message.isEmpty())
        tell(answer.message);
}

void MainWindow::tell(const QString& text)
{
    m_dialogs.showMessage(text, UserDialogs::infoCaption, false);
}

std::optional<QString> MainWindow::chooseConfigFile(FileDialogRequest::Kind kind)
{
    // The dialog keeps its settings between uses: the last file chosen, and the default
    // suffix once Save As has set it.
    FileDialogRequest request;
    request.kind = kind;
    request.filter = fileFilter;
    request.defaultSuffix = m_dialogDefaultSuffix;
    request.fileName = m_lastDialogFile;
    const std::optional<QString> chosen = m_dialogs.chooseFile(request);
    if (!chosen)
        return std::nullopt;
    m_lastDialogFile = *chosen;
    return QDir::toNativeSeparators(*chosen);
}

void MainWindow::openConfigurationFile()
{
    const std::optional<QString> chosen = chooseConfigFile(FileDialogRequest::Kind::Open);
    if (!chosen)
        return;
    const KeeperAnswer answer = m_keeper->open(*chosen);
    // A file that was refused is not named in the caption, and the table stays as it was.
    if (answer.values) {
        m_configPath = *chosen;
        setCaptionToConfigPath();
        applyConfigValues(*answer.values, *m_table, *m_portBox, *m_baudBox);
    }
    if (!answer.message.isEmpty())
        tell(answer.message);
}

void MainWindow::saveConfigurationAs()
{
    m_dialogDefaultSuffix = QStringLiteral("tvkcf");
    const std::optional<QString> chosen = chooseConfigFile(FileDialogRequest::Kind::Save);
    if (!chosen)
        return;
    m_configPath = *chosen;
    // The caption changes before the file is written.
    setCaptionToConfigPath();
    saveConfiguration();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_portBox && event->type() == QEvent::ToolTip) {
        // Worked out when asked: adapters come and go while the tool runs.
        const auto* help = static_cast<QHelpEvent*>(event);
        QToolTip::showText(help->globalPos(), m_locator->describeMapping(), m_portBox);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (m_placedOnScreen)
        return;
    m_placedOnScreen = true;
    // On another screen, or when the screen's room changes, the window is fitted again.
    connect(windowHandle(), &QWindow::screenChanged, this, [this](QScreen* screen) {
        watchScreen(screen);
        fitToScreen(false);
    });
    watchScreen(screen());
    QTimer::singleShot(0, this, [this] { fitToScreen(true); });
}

void MainWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A window manager reports its frame some time after the window is shown; the outer
    // size is fitted once it is known.
    if (m_placedOnScreen && !m_frameKnown && frameGeometry().size() != geometry().size())
        QTimer::singleShot(0, this, [this] { fitToScreen(true); });
}

void MainWindow::watchScreen(QScreen* screen)
{
    if (m_watchedScreen)
        disconnect(m_watchedScreen, nullptr, this, nullptr);
    m_watchedScreen = screen;
    if (screen)
        connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(false); });
}

bool MainWindow::scrollsItsContent() const
{
    return minimumSize() != maximumSize();
}

void MainWindow::fitToScreen(bool centre)
{
    const QSize frameExtra = frameGeometry().size() - geometry().size();
    m_frameKnown = m_frameKnown || frameExtra.width() > 0 || frameExtra.height() > 0;
    // The outer size as designed where the platform reports its frame, never smaller than the
    // groups and the status bar need.
    const QSize content(clientWidth, groupsHeight + statusBarHeight);
    const QSize designed =
        m_frameKnown ? (toolWindowSize - frameExtra).expandedTo(content) : content;
    const QScreen* screen = this->screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    const QSize outer = designed + frameExtra;
    if (outer.width() <= available.width() && outer.height() <= available.height()) {
        setFixedSize(designed);
        if (centre) {
            move(available.x() + (available.width() - outer.width()) / 2,
                 available.y() + (available.height() - outer.height()) / 2);
        } else {
            // Kept where the technician put it, but whole on the screen.
            const QRect frame = frameGeometry();
            move(std::clamp(frame.x(), available.left(), available.right() + 1 - outer.width()),
                 std::clamp(frame.y(), available.top(), available.bottom() + 1 - outer.height()));
        }
        return;
    }
    // A small or scaled screen: the window takes the available area, can be moved and resized
    // within it, and its content scrolls. It never grows beyond the designed size.
    setMinimumSize(QSize(minimumScrolledWidth, minimumScrolledHeight).boundedTo(designed));
    setMaximumSize(designed);
    resize((available.size() - frameExtra).boundedTo(designed));
    move(available.topLeft());
}
