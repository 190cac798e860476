#pragma once

#include <QJsonObject>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <vector>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class RelayModule;

// A view of the simulated module: lamps for its relays, the simulated panel's keys, the
// learned entries, the learning session and the last management commands, and a log of the
// last frames with their times. Apart from the keys, which put their frames on the bus, it
// only shows what the module reports. What the module reports is shown a few times a second
// at most, so that a flood of frames costs the window little.
class ModuleWindow : public QWidget
{
    Q_OBJECT
public:
    // Lines the frame log keeps; older ones go.
    static constexpr int logLines = 2000;

    ModuleWindow(RelayModule& module, const QString& device, const QString& link,
                 QWidget* parent = nullptr);

    // Takes its place on the screen as the module numbered `index` (from 0) among those
    // running. Called before the window is shown.
    void placeOnScreen(int index);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showModuleEvent(const QJsonObject& event);
    void refresh();
    void showRelays();
    void showTable();
    void keepFrameInside();

    RelayModule& m_module;
    std::vector<QLabel*> m_lamps;
    QLabel* m_session = nullptr;
    QLabel* m_mode = nullptr;
    QLabel* m_address = nullptr;
    QLabel* m_netconfig = nullptr;
    QLabel* m_panel = nullptr;
    QWidget* m_content = nullptr; // inside a scroll area
    QTableWidget* m_table = nullptr;
    QPlainTextEdit* m_log = nullptr;

    QTimer m_refresh;
    QStringList m_newLines;
    bool m_relaysChanged = false;
    bool m_tableChanged = false;
    QRect m_place; // the frame's place on the screen, until the frame is there
    QTimer m_framePoll;
    int m_framePolls = 0;
    // How many times the window looks for its frame before it takes the window for it.
    static constexpr int framePolls = 40;
};
