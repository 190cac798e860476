#pragma once

#include "protocol/SceneText.h"

#include <QDialog>
#include <QKeySequence>

#include <array>
#include <functional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;
class UserDialogs;

// Builds a scene entry's data by clicking: the module's size, each relay on, off or left as
// it is, and the user data that triggers the scene, typed or taken from the bus. It reads
// back a data text already there; OK gives the data text to write.
class SceneDialog : public QDialog
{
    Q_OBJECT
public:
    // Arms a box to take the next frame from the bus, or cancels when it is armed already.
    using Capture = std::function<void(QLineEdit*)>;
    // The key that arms a box to take the next frame, here and on the entries' data boxes.
    static inline const QKeySequence captureKey{Qt::Key_F7};

    // `dataText` is the entry's data as it stands; where it could be read for both sizes,
    // `preferredRelays` decides. Text that is no scene but plain hex becomes the user data.
    SceneDialog(int entry, const QString& dataText, int preferredRelays, Capture capture,
                UserDialogs& dialogs, QWidget* parent);

    int relays() const { return m_scene.relays; }
    scene::RelayState state(int relay) const { return m_scene.states.at(std::size_t(relay - 1)); }
    QString userDataText() const;
    // The scene as the data text OK writes.
    QString dataText() const { return scene::sceneText(m_scene); }

    // OK: the text passes the check a typed data text gets, or the dialog stays, saying why.
    void accept() override;

signals:
    // The technician chose the module's size.
    void relaysChosen(int relays);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildRelays(QWidget* grid);
    void showScene();
    void chooseRelays(int relays);
    void showLength();

    UserDialogs& m_dialogs;
    Capture m_capture;
    QString m_readText;    // the data text the dialog started from
    bool m_edited = false; // the technician changed a state or the user data since
    scene::Scene m_scene;
    QRadioButton* m_small = nullptr;
    QRadioButton* m_large = nullptr;
    std::array<QButtonGroup*, scene::largeModule> m_states{};
    std::array<QWidget*, scene::largeModule> m_rows{};
    QLineEdit* m_userData = nullptr;
    QLabel* m_length = nullptr;
    QLabel* m_preview = nullptr;
    QPushButton* m_ok = nullptr;
};
