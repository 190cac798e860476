#pragma once

#include "app/UserDialogs.h"

#include <QMainWindow>

#include <QPointer>
#include <QString>
#include <optional>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QScreen;
class QPushButton;
class QTextEdit;
class QTimer;
class ConfigKeeper;
class FrameCapture;
class LearningTable;
class PagedTabControl;
class PortLocator;
class PortWatcher;
class ReceiveMonitor;
class SerialPort;
class BusProcedures;

// The tool's one window. Its controls are the data model: every handler reads what it needs
// from them when it needs it and writes its results back into them.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static const QString titleBase;    // "TVK配置程序_继电器模块_V1.1   ", three blanks
    static const QString closedStatus; // "状态：串口未打开..."
    static const QString lostStatus;   // the port went away: waiting for it to come back
    static const QString fileFilter;   // the file dialog's one choice

    // `dataFolder` holds the automatic configuration file and the `ports` folder.
    MainWindow(const QString& dataFolder, UserDialogs& dialogs, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Handlers, public so that tests can drive them like clicks.
    void startUp();
    void shutDown();
    void startLink();
    void applyAlwaysOnTop();
    void openConfigurationFile();
    void saveConfigurationAs();
    // The automatic file into the controls, as at start; what the technician is told about it
    // shows once the window is up.
    void loadConfiguration();
    // The controls into the current configuration file: the automatic one at close.
    void saveConfiguration();
    // The session ends (the system asked the program to end): open boxes close, the table is
    // saved and the window closes, without waiting for anyone. Answers whether the table was
    // kept.
    bool endSession();
    void enableLinkButtons();
    void disableLinkButtons();
    // The bus procedures behind their buttons.
    void enterNetworkConfigMode();
    void generateSwitchPanel();
    void setContactMode();
    void setPanelAddress();
    void eraseLearningArea(int area);
    void writeLearningPage(int area);
    void sendTestText();

    // Accessors for the parts the procedures and tests work with.
    LearningTable& learningTable() { return *m_table; }
    ReceiveMonitor& receiveMonitor() { return *m_monitor; }
    SerialPort& serialPort() { return *m_port; }
    FrameCapture& frameCapture() { return *m_capture; }
    QString statusText() const;
    QString configPath() const { return m_configPath; }
    QString dataFolder() const { return m_dataFolder; }
    QString automaticConfigFile() const;
    // True once the window has begun to close; procedures stop sending at once.
    bool isClosing() const { return m_closing; }

    // True where the screen is too small for the window: it is resizable and its content
    // scrolls.
    bool scrollsItsContent() const;

    // One bus procedure at a time: a click while one runs does nothing.
    bool procedureRunning() const { return m_procedureRunning; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ButtonRow;
    void buildWindow();
    void buildSerialGroup(QGroupBox* group);
    void buildReceiveGroup(QGroupBox* group);
    void buildConfigGroup(QGroupBox* group);
    void buildLearningGroup(QGroupBox* group);
    void buildButtons(const std::array<QWidget*, 5>& parents);
    void connectHandlers();
    // Procedures that outlast a blink grey the sending buttons while they run; short ones
    // (a test send, a command once confirmed) would only make them flicker.
    enum class Duration { Short, Lasting };
    void runProcedure(Duration duration, const std::function<void(BusProcedures&)>& procedure);
    void showOpenState();
    // The port went away: said in the log, and waited for.
    void portLost();
    // The lost port's device is back at `path`: opened again with the same settings.
    void reopen(const QString& path);
    void showClosedState();
    void refreshSendingButtons();
    // Fits the window to its screen: exactly as designed, fixed and (at start) centred, where
    // the screen's available area holds it; otherwise it takes the available area and its
    // content scrolls.
    void fitToScreen(bool centre);
    void watchScreen(QScreen* screen);
    // The focus moves through the controls as they are read: group by group, left to right
    // and top to bottom, and through the entries in their numbers' order.
    void setReadingTabOrder(QWidget* client);
    // Shows a data text that was refused: its page, its box focused with the text selected.
    void showRefusedText(QLineEdit* box, int page);
    void setStatusText(const QString& text);
    void setCaptionToConfigPath();
    void tell(const QString& text);
    // Shows the file dialog; answers the chosen file, with native separators.
    std::optional<QString> chooseConfigFile(FileDialogRequest::Kind kind);

    QString m_dataFolder;
    UserDialogs& m_dialogs;
    QString m_windowTitleBase;
    QString m_configPath;
    bool m_closing = false;
    bool m_shutDownDone = false;
    bool m_sessionEnding = false; // ended from outside: nobody is there to answer
    // Loads and saves the table, and knows what became of it.
    std::unique_ptr<ConfigKeeper> m_keeper;
    bool m_procedureRunning = false;
    bool m_placedOnScreen = false;
    bool m_frameKnown = false; // the window manager has reported the window's frame
    QPointer<QScreen> m_watchedScreen;
    QString m_lastDialogFile;      // the file dialog remembers the last chosen path
    QString m_dialogDefaultSuffix; // set by Save As, kept for later dialogs

    std::unique_ptr<PortLocator> m_locator;
    SerialPort* m_port = nullptr;
    PortWatcher* m_portWatcher = nullptr;
    std::unique_ptr<LearningTable> m_table;
    ReceiveMonitor* m_monitor = nullptr;
    FrameCapture* m_capture = nullptr; // data from the bus and scenes, by menus and keys

    QLabel* m_statusPane = nullptr;
    QLineEdit* m_portBox = nullptr;
    QLineEdit* m_baudBox = nullptr;
    QPushButton* m_startButton = nullptr;
    QCheckBox* m_onTopBox = nullptr;
    QPlainTextEdit* m_log = nullptr;
    QTimer* m_idleTimer = nullptr;
    QComboBox* m_modeSelector = nullptr;
    QComboBox* m_addressSelector = nullptr;
    QPushButton* m_addressButton = nullptr;
    QPushButton* m_testButton = nullptr;
    QLineEdit* m_testBox = nullptr;
    PagedTabControl* m_tabs = nullptr;
    QProgressBar* m_progress = nullptr;
    // The nine buttons that need an open port, in the order both routines set them.
    std::vector<QPushButton*> m_linkButtons;
};
