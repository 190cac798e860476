#include "sim/ModuleWindow.h"

#include "common/LearningAreas.h"
#include "simmodel/RelayModule.h"

#include <QDateTime>
#include <QDir>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString spaced(const QString& hex)
{
    QString text;
    for (qsizetype i = 0; i < hex.size(); i += 2) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += hex.mid(i, 2);
    }
    return text;
}

QString now()
{
    return QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

const char* const lampOff = "QLabel { background: #4a4a4a; color: #ddd; border-radius: 16px; }";
const char* const lampOn = "QLabel { background: #2fd04a; color: #000; border-radius: 16px; "
                           "font-weight: bold; }";

} // namespace

ModuleWindow::ModuleWindow(RelayModule& module, const QString& device, const QString& link,
                           QWidget* parent)
    : QWidget(parent), m_module(module)
{
    setWindowTitle(QStringLiteral("relaysim: simulated relay module"));
    auto* layout = new QVBoxLayout(this);

    auto* line = new QLabel(
        link.isEmpty()
            ? QStringLiteral("Line: %1").arg(device)
            : QStringLiteral("Line: %1, linked as %2").arg(device, QDir::toNativeSeparators(link)),
        this);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(line);

    auto* relays = new QGroupBox(QStringLiteral("Relays"), this);
    auto* lamps = new QGridLayout(relays);
    const int count = module.options().relayCount;
    for (int relay = 1; relay <= count; ++relay) {
        auto* lamp = new QLabel(QString::number(relay), relays);
        lamp->setObjectName(QStringLiteral("lamp%1").arg(relay));
        lamp->setAlignment(Qt::AlignCenter);
        lamp->setFixedSize(32, 32);
        lamps->addWidget(lamp, (relay - 1) / 8, (relay - 1) % 8);
        m_lamps.push_back(lamp);
    }
    layout->addWidget(relays);

    auto* state = new QGroupBox(QStringLiteral("Module"), this);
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
    learnedLayout->addWidget(m_table);
    layout->addWidget(learned, 2);

    auto* logGroup = new QGroupBox(QStringLiteral("Frames"), this);
    auto* logLayout = new QVBoxLayout(logGroup);
    m_log = new QPlainTextEdit(logGroup);
    m_log->setReadOnly(true);
    m_log->setMaximumBlockCount(5000);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    logLayout->addWidget(m_log);
    layout->addWidget(logGroup, 3);

    connect(&module, &RelayModule::event, this, &ModuleWindow::showModuleEvent);
    showRelays();
    showSession();
    showTable();
    // At the screen's right edge, narrow enough to stand beside the tool's centred window on
    // a screen 1920 pixels wide, so that both can be watched at once.
    resize(400, 760);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect room = screen->availableGeometry();
        move(room.right() - frameGeometry().width() - 2, room.top() + 12);
    }
}

void ModuleWindow::showModuleEvent(const QJsonObject& event)
{
    const QString name = event.value(QStringLiteral("event")).toString();
    if (name == QLatin1String("relay"))
        showRelays();
    else if (name == QLatin1String("session"))
        showSession();
    else if (name == QLatin1String("learned") || name == QLatin1String("erased"))
        showTable();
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
    appendToLog(event);
}

void ModuleWindow::showRelays()
{
    for (int relay = 1; relay <= int(m_lamps.size()); ++relay)
        m_lamps[std::size_t(relay - 1)]->setStyleSheet(
            QLatin1String(m_module.relayOn(relay) ? lampOn : lampOff));
}

void ModuleWindow::showSession()
{
    if (!m_module.sessionOpen())
        m_session->setText(QStringLiteral("closed"));
    else if (m_module.sessionArea() == 0)
        m_session->setText(QStringLiteral("open, no area selected"));
    else
        m_session->setText(
            QStringLiteral("open, area %1 (%2)")
                .arg(m_module.sessionArea())
                .arg(QString::fromUtf16(learning::area(m_module.sessionArea()).pageCaption)));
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
            spaced(QString::fromLatin1(slot->data.toHex().toUpper()))};
        for (int column = 0; column < cells.size(); ++column)
            m_table->setItem(row, column, new QTableWidgetItem(cells.at(column)));
    }
    // The data column takes what the others leave; sizing it to its contents as well would
    // stop it from stretching.
    for (int column = 0; column + 1 < m_table->columnCount(); ++column)
        m_table->resizeColumnToContents(column);
}

void ModuleWindow::appendToLog(const QJsonObject& event)
{
    const QString name = event.value(QStringLiteral("event")).toString();
    QString text;
    if (name == QLatin1String("frame")) {
        text = QStringLiteral("<- %1   %2")
                   .arg(spaced(event.value(QStringLiteral("hex")).toString()),
                        event.value(QStringLiteral("type")).toString());
    } else if (name == QLatin1String("learned")) {
        text = QStringLiteral("   learned entry %1: %2")
                   .arg(event.value(QStringLiteral("entry")).toInt())
                   .arg(event.value(QStringLiteral("kind")).toString());
    } else if (name == QLatin1String("refused")) {
        text = QStringLiteral("   refused (%1): %2")
                   .arg(event.value(QStringLiteral("reason")).toString(),
                        event.value(QStringLiteral("detail")).toString());
    } else if (name == QLatin1String("relay")) {
        text = QStringLiteral("   relay %1 %2 (%3)")
                   .arg(event.value(QStringLiteral("relay")).toInt())
                   .arg(event.value(QStringLiteral("on")).toBool() ? QStringLiteral("on")
                                                                   : QStringLiteral("off"))
                   .arg(event.value(QStringLiteral("cause")).toString());
    } else if (name == QLatin1String("trigger")) {
        QStringList entries;
        for (const QJsonValue& e : event.value(QStringLiteral("entries")).toArray())
            entries.append(QString::number(e.toInt()));
        text = entries.isEmpty()
                   ? QStringLiteral("   no entry has this trigger")
                   : QStringLiteral("   trigger of entry %1").arg(entries.join(u", "));
    } else if (name == QLatin1String("feedback")) {
        text = QStringLiteral("-> %1   feedback entry %2%3")
                   .arg(spaced(event.value(QStringLiteral("hex")).toString()))
                   .arg(event.value(QStringLiteral("entry")).toInt())
                   .arg(event.value(QStringLiteral("written")).toBool()
                            ? QString()
                            : QStringLiteral(" (not written: nobody reads the line)"));
    } else if (name == QLatin1String("erased")) {
        text = QStringLiteral("   area %1 erased").arg(event.value(QStringLiteral("area")).toInt());
    } else if (name == QLatin1String("session")) {
        text = QStringLiteral("   session: %1").arg(m_session->text());
    } else {
        return;
    }
    m_log->appendPlainText(now() + QStringLiteral("  ") + text);
    m_log->verticalScrollBar()->setValue(m_log->verticalScrollBar()->maximum());
}
