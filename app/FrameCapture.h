#pragma once

#include "app/SceneDialog.h"

#include <QByteArray>
#include <QHash>
#include <QLineEdit>
#include <QObject>
#include <QPointer>
#include <QShortcut>
#include <QString>

class LearningTable;
class QMenu;
class QPlainTextEdit;
class QPoint;
class QTabWidget;
class QWidget;
class ReceiveMonitor;
class SerialPort;
class UserDialogs;

// Learning data without typing hex. A data box armed by "从总线捕获" (or F7) takes the next
// frame received from the bus; a received line of the log goes into the entry whose data box
// last had the focus; "编辑场景…" (or F8) builds a scene by clicking relays. Whatever is put
// into a box passes the check a typed text gets, and Ctrl+Z in the box takes it back.
class FrameCapture : public QObject
{
    Q_OBJECT
public:
    FrameCapture(QWidget& window, LearningTable& table, ReceiveMonitor& monitor,
                 QPlainTextEdit& log, QTabWidget& pages, const SerialPort& port,
                 UserDialogs& dialogs);

    // Arms `box` (a data box, or the scene dialog's user data) for the next frame, or cancels
    // when it is the armed one. One box is armed at a time. With the port closed it says so
    // and arms nothing.
    void toggleCapture(QLineEdit* box);
    // Disarms, and the box looks as before; the port closing or going away does this too.
    void cancelCapture();
    QLineEdit* armedBox() const { return m_armed; }

    // The entry whose data box last had the focus; 0 before any had.
    int lastEntry() const { return m_lastEntry; }

    // The data box's own edit menu, with the capture action and, in areas 1 and 2, the scene
    // dialog's. The caller owns it.
    QMenu* dataBoxMenu(int entry);
    // The receive log's own menu at a point of its viewport; on a line of received bytes it
    // offers them to the entry last worked on. The caller owns it.
    QMenu* logMenu(const QPoint& viewportPoint);

    // Opens the scene dialog for an entry of areas 1 and 2 (window-modal, not waited for);
    // OK writes its data text and sets both selectors to "场景". Nothing for the feedback area.
    SceneDialog* editScene(int entry);
    SceneDialog* openSceneDialog() const { return m_sceneDialog; }
    // The module's size the scene dialog takes where a text could be read for both.
    int sceneRelays() const { return m_sceneRelays; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeFrame(const QByteArray& bytes);
    // Replaces the box's text with the bytes as spaced hex, as an edit Ctrl+Z takes back; a
    // text the check refuses is shown in its message and the box stays as it was.
    bool putInto(QLineEdit* box, const QByteArray& bytes);
    void useLine(int entry, const QByteArray& bytes);
    void showArmed(QLineEdit* box);
    void showDisarmed(QLineEdit* box);
    void popUp(QMenu* menu, const QPoint& globalPoint);

    QWidget& m_window;
    LearningTable& m_table;
    ReceiveMonitor& m_monitor;
    QPlainTextEdit& m_log;
    QTabWidget& m_pages;
    const SerialPort& m_port;
    UserDialogs& m_dialogs;
    QHash<const QObject*, int> m_entries; // each data box's entry
    QPointer<QWidget> m_viewport;         // the log's

    QPointer<QLineEdit> m_armed;
    // A line was on its way when the box was armed: its frame began before, and is not taken.
    bool m_skipLine = false;
    QPointer<QShortcut> m_escape;
    // How the armed box looked before.
    QString m_placeholder;
    QString m_toolTip;
    QString m_styleSheet;

    int m_lastEntry = 0;
    QPointer<SceneDialog> m_sceneDialog;
    int m_sceneRelays;
};
