#include "sim/ModuleWindow.h"

#include "common/LearningAreas.h"
#include "simmodel/EventText.h"
#include "simmodel/RelayModule.h"
#include "simmodel/WindowPlacement.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

const char* const lampOff = "QLabel { background: #4a4a4a; color: #ddd; border-radius: 14px; }";
const char* const lampOn = "QLabel { background: #2fd04a; color: #000; border-radius: 14px; "
                           "font-weight: bold; }";

// Relays and keys per row.
constexpr int lampsPerRow = 8;
constexpr int keysPerRow = 4;
// A key's frame on its button: this many bytes, and a longer one cut with its length.
constexpr int keyFrameBytes = 4;
// Sized for a tall screen; the placement makes it smaller where the screen is smaller.
constexpr QSize preferredSize{440, 900};
// How often at most the window shows what the module reported meanwhile.
constexpr int refreshMs = 50;
// How often, and how many times, the window looks for its frame once shown.
constexpr int framePollMs = 50;

// A group whose height is that of its content, so that the table and the log take the rest.
QGroupBox* fixedHeightGroup(const QString& title, QWidget* parent)
{
    auto* group = new QGroupBox(title, parent);
    group->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    return group;
}

} // namespace

ModuleWindow::ModuleWindow(RelayModule& module, const QString& device, const QString& link,
                           QWidget* parent)
    : QWidget(parent), m_module(module)
{
    // Named by its link where it has one, so that two modules are told apart.
    setWindowTitle(link.isEmpty() ? QStringLiteral("relaysim: simulated relay module")
                                  : QStringLiteral("relaysim: simulated relay module, %1")
                                        .arg(QFileInfo(link).fileName()));
    // On a small or scaled screen the window is smaller than its content, which then scrolls.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroller = new QScrollArea(this);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    m_content = new QWidget;
    scroller->setWidget(m_content);
    outer->addWidget(scroller);
    auto* layout = new QVBoxLayout(m_content);

    auto* line = new QLabel(
        link.isEmpty()
            ? QStringLiteral("Line: %1").arg(device)
            : QStringLiteral("Line: %1, linked as %2").arg(device, QDir::toNativeSeparators(link)),
        this);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setWordWrap(true);
    layout->addWidget(line);

    auto* relays = fixedHeightGroup(QStringLiteral("Relays"), this);
    auto* lamps = new QGridLayout(relays);
    for (int relay = 1; relay <= module.options().relayCount; ++relay) {
        auto* lamp = new QLabel(QString::number(relay), relays);
        lamp->setObjectName(QStringLiteral("lamp%1").arg(relay));
        lamp->setAlignment(Qt::AlignCenter);
        lamp->setFixedSize(28, 28);
        lamps->addWidget(lamp, (relay - 1) / lampsPerRow, (relay - 1) % lampsPerRow);
        m_lamps.push_back(lamp);
    }
    layout->addWidget(relays);

    const QList<QByteArray>& keys = module.options().keys;
    if (!keys.isEmpty()) {
        auto* panel =
            fixedHeightGroup(QStringLiteral("Panel keys (put their frames on the bus)"), this);
        auto* row = new QGridLayout(panel);
        for (int key = 1; key <= int(keys.size()); ++key) {
            const QString hex = QString::fromLatin1(keys.at(key - 1).toHex().toUpper());
            auto* button = new QPushButton(
                QStringLiteral("Key %1\n%2")
                    .arg(key)
                    .arg(eventtext::frameHex(hex, keys.at(key - 1).size(), keyFrameBytes)),
                panel);
            button->setObjectName(QStringLiteral("key%1").arg(key));
            button->setToolTip(eventtext::frameHex(hex, keys.at(key - 1).size()));
            connect(button, &QPushButton::clicked, this,
                    [this, key] { m_module.press(m_module.options().keys.at(key - 1), key); });
            row->addWidget(button, (key - 1) / keysPerRow, (key - 1) % keysPerRow);
        }
        layout->addWidget(panel);
    }

    auto* state = fixedHeightGroup(QStringLiteral("Module"), this);
    auto* form = new QFormLayout(state);
    auto addRow = [&](const QString& caption) {
        auto* value = new QLabel(QStringLiteral("—"), state);
        form->addRow(caption, value);
        return value;
    };
    m_session = addRow(QStringLiteral("Learning session:"));
    m_mode = addRow(QStringLiteral("Mode:"));
    m_address = addRow(QStringLiteral("Panel address:"));
    m_netconfig = addRow(QStringLiteral("Network setup:"));
    m_panel = addRow(QStringLiteral("Switch panel:"));
    layout->addWidget(state);

    auto* learned = new QGroupBox(QStringLiteral("Learned entries"), this);
    auto* learnedLayout = new QVBoxLayout(learned);
    m_table = new QTableWidget(0, 5, learned);
    m_table->setHorizontalHeaderLabels({QStringLiteral("Entry"), QStringLiteral("Kind"),
                                        QStringLiteral("Relay"), QStringLiteral("Parameter"),
                                        QStringLiteral("Data")});
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setMinimumHeight(80);
    learnedLayout->addWidget(m_table);
    layout->addWidget(learned, 3);

    auto* logGroup = new QGroupBox(QStringLiteral("Frames"), this);
    auto* logLayout = new QVBoxLayout(logGroup);
    m_log = new QPlainTextEdit(logGroup);
    m_log->setReadOnly(true);
    m_log->setMaximumBlockCount(logLines);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_log->setMinimumHeight(80);
    logLayout->addWidget(m_log);
    layout->addWidget(logGroup, 2);

    m_framePoll.setInterval(framePollMs);
    connect(&m_framePoll, &QTimer::timeout, this, &ModuleWindow::keepFrameInside);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(refreshMs);
    connect(&m_refresh, &QTimer::timeout, this, &ModuleWindow::refresh);
    connect(&module, &RelayModule::event, this, &ModuleWindow::showModuleEvent);
    m_session->setText(eventtext::sessionText(false, 0));
    showRelays();
    showTable();
}

void ModuleWindow::placeOnScreen(int index)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The content's width counts, not the scrolling window's: beside the tool only where the
    // content fits there.
    m_place = placement::moduleWindow(screen->availableGeometry(), preferredSize,
                                      m_content->minimumSizeHint(), index);
    // The frame's margins are known once the window is shown; until then the place is taken
    // for the window itself, and put right when it shows.
    resize(m_place.size());
    move(m_place.topLeft());
}

void ModuleWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_place.isNull())
        m_framePoll.start();
}

void ModuleWindow::keepFrameInside()
{
    // The window manager adds its frame some time after the window shows; until then the
    // frame is the window itself.
    const QRect frame = frameGeometry();
    const QRect inside = geometry();
    const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(),
                           frame.right() - inside.right(), frame.bottom() - inside.bottom());
    if (margins.isNull() && ++m_framePolls < framePolls)
        return;
    m_framePoll.stop();
    // The size is the window's own, the place that of its frame.
    if (frame != m_place) {
        resize(m_place.marginsRemoved(margins).size());
        move(m_place.topLeft());
    }
    m_place = {};
}

void ModuleWindow::showModuleEvent(const QJsonObject& event)
{
    const QString name = event.value(QStringLiteral("event")).toString();
    if (name == QLatin1String("relay"))
        m_relaysChanged = true;
    else if (name == QLatin1String("learned") || name == QLatin1String("erased"))
        m_tableChanged = true;
    else if (name == QLatin1String("session"))
        m_session->setText(eventtext::sessionText(event.value(QStringLiteral("open")).toBool(),
                                                  event.value(QStringLiteral("area")).toInt()));
    else if (name == QLatin1String("mode"))
        m_mode->setText(QStringLiteral("%1 (set %2)")
                            .arg(event.value(QStringLiteral("mode")).toInt())
                            .arg(now()));
    else if (name == QLatin1String("address"))
        m_address->setText(
            QStringLiteral("%1 (set %2)")
                .arg(event.value(QStringLiteral("address")).toString(QStringLiteral("none")),
                     now()));
    else if (name == QLatin1String("netconfig"))
        m_netconfig->setText(QStringLiteral("entered %1").arg(now()));
    else if (name == QLatin1String("panel"))
        m_panel->setText(QStringLiteral("generated %1").arg(now()));
    const QString line = eventtext::logLine(event);
    if (!line.isEmpty()) {
        // Lines the log would drop at once are not kept meanwhile.
        if (m_newLines.size() >= logLines)
            m_newLines.removeFirst();
        m_newLines.append(now() + QStringLiteral("  ") + line);
    }
    if (!m_refresh.isActive())
        m_refresh.start();
}

void ModuleWindow::refresh()
{
    if (std::exchange(m_relaysChanged, false))
        showRelays();
    if (std::exchange(m_tableChanged, false))
        showTable();
    if (!m_newLines.isEmpty()) {
        m_log->appendPlainText(m_newLines.join(u'\n'));
        m_newLines.clear();
        m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
    }
}

void ModuleWindow::showRelays()
{
    for (int relay = 1; relay <= int(m_lamps.size()); ++relay)
        m_lamps[std::size_t(relay - 1)]->setStyleSheet(
            QLatin1String(m_module.relayOn(relay) ? lampOn : lampOff));
}

void ModuleWindow::showTable()
{
    m_table->setRowCount(0);
    for (int entry = 1; entry <= learning::entryCount; ++entry) {
        const std::optional<RelayModule::Slot>& slot = m_module.slot(entry);
        if (!slot)
            continue;
        const int row = m_table->rowCount();
        m_table->insertRow(row);
        const bool scene = slot->kind == DecodedFrame::Kind::Scene;
        const QString parameter = slot->parameter == 0   ? QStringLiteral("00 off")
                                  : slot->parameter == 1 ? QStringLiteral("01 on")
                                                         : QStringLiteral("FF");
        const QStringList cells{
            QStringLiteral("%1 (area %2)").arg(entry).arg(learning::areaOfEntry(entry)),
            entryKindName(slot->kind),
            scene ? QStringLiteral("FF (all)") : QString::number(slot->relay), parameter,
            QString::fromLatin1(slot->data.toHex(' ').toUpper())};
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    // The data column takes what the others leave; sizing it to its contents as well would
    // stop it from stretching.
    for (int column = 0; column + 1 < m_table->columnCount(); ++column)
        m_table->resizeColumnToContents(column);
}
