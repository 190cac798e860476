#pragma once

#include <QJsonObject>
#include <QWidget>

#include <vector>

class QLabel;
class QPlainTextEdit;
class QTableWidget;
class RelayModule;

// A view of the simulated module: lamps for its relays, the learned entries, the learning
// session and the last management commands, and a log of every frame with its time. It
// only shows what the module reports; it changes nothing.
class ModuleWindow : public QWidget
{
    Q_OBJECT
public:
    ModuleWindow(RelayModule& module, const QString& device, const QString& link,
                 QWidget* parent = nullptr);

private:
    void showModuleEvent(const QJsonObject& event);
    void showRelays();
    void showSession();
    void showTable();
    void appendToLog(const QJsonObject& event);

    RelayModule& m_module;
    std::vector<QLabel*> m_lamps;
    QLabel* m_session = nullptr;
    QLabel* m_mode = nullptr;
    QLabel* m_address = nullptr;
    QLabel* m_netconfig = nullptr;
    QLabel* m_panel = nullptr;
    QTableWidget* m_table = nullptr;
    QPlainTextEdit* m_log = nullptr;
};
