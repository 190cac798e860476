/*
 * Fills learning data boxes from bus traffic and from the scene dialog. The constructor installs
 * this object as an event filter on every data box, on the log and on its viewport. eventFilter
 * turns menu requests into dataBoxMenu or logMenu, F7 and F8 into toggleCapture and editScene, and
 * focus into m_lastEntry. Arming a box saves its look, shows the amber style and adds an Escape
 * shortcut. ReceiveMonitor::lineEnded then reaches takeFrame, which disarms before putInto writes
 * the hex. cancelCapture is the only place a box's saved look is put back, the shortcut deleted
 * and the skip flag cleared.
 */
#include "app/FrameCapture.h"

#include "app/LearningTable.h"
#include "app/ReceiveMonitor.h"
#include "app/SceneDialog.h"
#include "app/UserDialogs.h"
#include "common/LearningAreas.h"
#include "link/SerialPort.h"
#include "protocol/EntryEncoding.h"
#include "protocol/SceneText.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTabWidget>
#include <QTextBlock>

namespace {

const QString captureText = QStringLiteral("从总线捕获");
const QString sceneText = QStringLiteral("编辑场景…");
const QString useLineText = QStringLiteral("用作第%1条的数据");
const QString noEntryText = QStringLiteral("用作数据：请先点击要填入的数据框");
const QString portClosedText =
    QStringLiteral("串口未打开，无法从总线捕获。\r\n请先填写端口号并点击“启动”。");
const QString armedPlaceholder = QStringLiteral("等待总线上的下一帧…（Esc取消）");
const QString armedToolTip = QStringLiteral("正在等待总线上的下一帧数据，收到后填入此框。\n"
                                            "按Esc，或再次选择“从总线捕获”（F7），取消。");
// A light amber that tells the waiting box from the others on any page.
const QString armedStyle = QStringLiteral(
    "QLineEdit { background: rgb(255, 241, 196); border: 1px solid rgb(214, 150, 30); }");

// A reference, so the data boxes and the scene dialog answer to the same key.
const QKeySequence& captureKey = SceneDialog::captureKey;
const QKeySequence sceneKey(Qt::Key_F8);

// Only key presses can match, and only against the first combination of the sequence.
bool isKey(const QEvent* event, const QKeySequence& key)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* press = static_cast<const QKeyEvent*>(event);
    return press->keyCombination() == key[0];
}

// As an edit of the technician's, so that Ctrl+Z in the box brings the old text back.
void replaceAsEdit(QLineEdit* box, const QString& text)
{
    // selectAll followed by insert, rather than setText: setText clears the box's undo history,
    // while insert records one undoable replacement.
    box->selectAll();
    box->insert(text);
}

} // namespace

FrameCapture::FrameCapture(QWidget& window, LearningTable& table, ReceiveMonitor& monitor,
                           QPlainTextEdit& log, QTabWidget& pages, const SerialPort& port,
                           UserDialogs& dialogs)
    : QObject(&window), m_window(window), m_table(table), m_monitor(monitor), m_log(log),
      m_pages(pages), m_port(port), m_dialogs(dialogs), m_sceneRelays(scene::largeModule)
{
    // Each data box is mapped to its entry number, which starts at 1, so a lookup result of 0 can
    // mean "not a data box".
    for (int entry = 1; entry <= learning::entryCount; ++entry) {
        m_table.dataBox(entry)->installEventFilter(this);
        m_entries.insert(m_table.dataBox(entry), entry);
    }
    // A click of the right button goes to the viewport, the menu key to the log itself.
    m_viewport = m_log.viewport();
    m_viewport->installEventFilter(this);
    m_log.installEventFilter(this);
    // Every finished received line comes here; takeFrame drops it unless a box is armed.
    connect(&m_monitor, &ReceiveMonitor::lineEnded, this, &FrameCapture::takeFrame);
}

void FrameCapture::toggleCapture(QLineEdit* box)
{
    // Checked before the port, so an armed box can still be cancelled after the port has closed.
    if (box && box == m_armed) {
        cancelCapture();
        return;
    }
    if (!box)
        return;
    if (!m_port.isOpen()) {
        m_dialogs.showMessage(portClosedText, UserDialogs::infoCaption, false);
        return;
    }
    // Any other armed box is disarmed first, so its look is restored before this box's look
    // overwrites the same three saved fields.
    cancelCapture();
    m_armed = box;
    // The line the idle timer is running for began before the box was armed.
    m_skipLine = m_monitor.idleInterval() > 0;
    showArmed(box);
    // m_armed is cleared before cancelCapture, so no look is restored onto the box that is being
    // destroyed.
    connect(box, &QObject::destroyed, this, [this] {
        m_armed = nullptr;
        cancelCapture();
    });
    // The shortcut belongs to the box's window, which may be the scene dialog, so Escape cancels
    // from anywhere in that window.
    m_escape = new QShortcut(QKeySequence(Qt::Key_Escape), box->window());
    m_escape->setContext(Qt::WindowShortcut);
    connect(m_escape, &QShortcut::activated, this, &FrameCapture::cancelCapture);
}

void FrameCapture::cancelCapture()
{
    // Deleting a null QPointer does nothing, so this line is harmless when no box is armed.
    delete m_escape;
    m_skipLine = false;
    QLineEdit* box = m_armed;
    m_armed = nullptr;
    if (box) {
        // Drops the destroyed connection made at arming, so destroying this box later cannot
        // cancel a capture of another box.
        disconnect(box, &QObject::destroyed, this, nullptr);
        showDisarmed(box);
    }
}

void FrameCapture::showArmed(QLineEdit* box)
{
    // The three fields hold one box's look at a time and are meaningful only while that box is
    // armed.
    m_placeholder = box->placeholderText();
    m_toolTip = box->toolTip();
    m_styleSheet = box->styleSheet();
    box->setPlaceholderText(armedPlaceholder);
    box->setToolTip(armedToolTip);
    box->setStyleSheet(armedStyle);
}

void FrameCapture::showDisarmed(QLineEdit* box)
{
    box->setPlaceholderText(m_placeholder);
    box->setToolTip(m_toolTip);
    box->setStyleSheet(m_styleSheet);
}

void FrameCapture::takeFrame(const QByteArray& bytes)
{
    if (!m_armed)
        return;
    // The first line after arming is dropped when a line was already in progress at that moment.
    if (m_skipLine) {
        m_skipLine = false;
        return;
    }
    // A copy is kept because cancelCapture clears m_armed. The box is disarmed even when putInto
    // refuses the frame.
    const QPointer<QLineEdit> box = m_armed;
    cancelCapture();
    putInto(box, bytes);
}

bool FrameCapture::putInto(QLineEdit* box, const QByteArray& bytes)
{
    // Example: bytes 0x0a 0xff become "0a ff" through toHex with a space separator, then "0A FF"
    // after upper-casing.
    const QString text = QString::fromLatin1(bytes.toHex(' ').toUpper());
    // This is the same check a typed text gets; a non-empty result is the reason for the refusal.
    const QString problem = encoding::dataTextProblem(text);
    if (!problem.isEmpty()) {
        m_dialogs.showMessage(problem, UserDialogs::infoCaption, true);
        return false;
    }
    replaceAsEdit(box, text);
    return true;
}

void FrameCapture::useLine(int entry, const QByteArray& bytes)
{
    // The entry is the m_lastEntry captured when the log menu was built; the action stays disabled
    // while it is 0.
    QLineEdit* box = m_table.dataBox(entry);
    if (!putInto(box, bytes))
        return;
    // Filled now; a frame that comes later must not replace it.
    if (m_armed == box)
        cancelCapture();
    // Shown where it went, as after a click into the box.
    m_pages.setCurrentIndex(learning::areaOfEntry(entry) - 1);
    // Taking the focus also makes this entry m_lastEntry again, through the FocusIn case of
    // eventFilter.
    box->setFocus(Qt::OtherFocusReason);
}

QMenu* FrameCapture::dataBoxMenu(int entry)
{
    QLineEdit* box = m_table.dataBox(entry);
    // Built on the line edit's standard menu, so the usual edit actions, undo among them, stay;
    // popUp deletes it after use.
    QMenu* menu = box->createStandardContextMenu();
    menu->addSeparator();
    QAction* capture = menu->addAction(captureText);
    capture->setObjectName(QStringLiteral("captureAction"));
    capture->setShortcut(captureKey);
    capture->setShortcutVisibleInContextMenu(true);
    capture->setCheckable(true);
    // Shown checked on the armed box, where choosing it again cancels the capture.
    capture->setChecked(m_armed == box);
    // If the box is gone before the action fires, the lambda does nothing.
    const QPointer<QLineEdit> target = box;
    connect(capture, &QAction::triggered, this, [this, target] {
        if (target)
            toggleCapture(target);
    });
    // The scene action is offered only outside the feedback area; editScene refuses feedback
    // entries as well.
    if (!learning::area(learning::areaOfEntry(entry)).isFeedback()) {
        QAction* scene = menu->addAction(sceneText);
        scene->setObjectName(QStringLiteral("sceneAction"));
        scene->setShortcut(sceneKey);
        scene->setShortcutVisibleInContextMenu(true);
        connect(scene, &QAction::triggered, this, [this, entry] { editScene(entry); });
    }
    return menu;
}

QMenu* FrameCapture::logMenu(const QPoint& viewportPoint)
{
    QMenu* menu = m_log.createStandardContextMenu(viewportPoint);
    // Bytes exist only for a block that holds received bytes; on any other line the plain menu is
    // returned.
    const std::optional<QByteArray> bytes =
        m_monitor.receivedBytesOn(m_log.cursorForPosition(viewportPoint).block());
    if (!bytes)
        return menu;
    menu->addSeparator();
    // Copied now, because the focus can move before the action is chosen.
    const int entry = m_lastEntry;
    QAction* use = menu->addAction(entry > 0 ? useLineText.arg(entry) : noEntryText);
    use->setObjectName(QStringLiteral("useLineAction"));
    use->setEnabled(entry > 0);
    const QByteArray line = *bytes;
    connect(use, &QAction::triggered, this, [this, entry, line] { useLine(entry, line); });
    return menu;
}

SceneDialog* FrameCapture::editScene(int entry)
{
    if (learning::area(learning::areaOfEntry(entry)).isFeedback())
        return nullptr;
    // Only one scene dialog is open at a time: a second request returns the open dialog, even when
    // it is for another entry.
    if (m_sceneDialog)
        return m_sceneDialog;
    // The box's text is the dialog's now; a frame that comes meanwhile must not replace it.
    if (m_armed == m_table.dataBox(entry))
        cancelCapture();
    // The dialog receives the entry's current text and the last relay count, plus a callback into
    // toggleCapture so its own box can be armed the same way.
    auto* dialog = new SceneDialog(
        entry, m_table.dataText(entry), m_sceneRelays,
        [this](QLineEdit* box) { toggleCapture(box); }, m_dialogs, &m_window);
    // Deleted on close; m_sceneDialog is a QPointer and becomes null then, so a new dialog can
    // open.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &SceneDialog::relaysChosen, this,
            [this](int relays) { m_sceneRelays = relays; });
    // finished fires on both OK and cancel: an armed box inside the dialog is disarmed before the
    // dialog goes away.
    connect(dialog, &QDialog::finished, this, [this, dialog] {
        if (m_armed && dialog->isAncestorOf(m_armed))
            cancelCapture();
    });
    // On OK the text is written as an undoable edit, both selectors are set to the scene choices,
    // and the relay count is kept for the next dialog.
    connect(dialog, &QDialog::accepted, this, [this, dialog, entry] {
        m_sceneRelays = dialog->relays();
        replaceAsEdit(m_table.dataBox(entry), dialog->dataText());
        m_table.setRelayIndex(entry, learning::sceneRelay);
        m_table.setFunctionIndex(entry, learning::sceneFunction);
    });
    m_sceneDialog = dialog;
    // open() returns at once; the result comes only through the signals connected above.
    dialog->open();
    return dialog;
}

void FrameCapture::popUp(QMenu* menu, const QPoint& globalPoint)
{
    // If the menu is destroyed while exec runs, the QPointer is null and the delete does nothing.
    const QPointer<QMenu> shown = menu;
    menu->exec(globalPoint);
    delete shown;
}

bool FrameCapture::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // All other event types pass straight on to their targets.
    if (type != QEvent::ContextMenu && type != QEvent::KeyPress && type != QEvent::FocusIn)
        return false;
    // Only compared, never followed: while the window is taken down, some are gone already.
    if (watched == &m_log || watched == m_viewport.data()) {
        // Key presses and focus changes on the log are left to the log.
        if (type != QEvent::ContextMenu)
            return false;
        const auto* request = static_cast<QContextMenuEvent*>(event);
        // From the keyboard, the menu is for the caret's line.
        const QPoint point =
            request->reason() == QContextMenuEvent::Keyboard
                ? m_log.cursorRect().center()
                : m_log.viewport()->mapFrom(static_cast<QWidget*>(watched), request->pos());
        popUp(logMenu(point), m_log.viewport()->mapToGlobal(point));
        return true;
    }
    // value() returns 0 for any object that is not a data box.
    const int entry = m_entries.value(watched);
    if (entry == 0)
        return false;
    // Only data boxes are in m_entries, so the cast holds here.
    auto* box = static_cast<QLineEdit*>(watched);
    switch (type) {
    case QEvent::FocusIn:
        // The focus is recorded but not consumed, so the box still receives it.
        m_lastEntry = entry;
        return false;
    case QEvent::ContextMenu: {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        popUp(dataBoxMenu(entry), request->globalPos());
        return true;
    }
    case QEvent::KeyPress:
        if (isKey(event, captureKey)) {
            toggleCapture(box);
            return true;
        }
        // F8 is consumed only when a dialog comes back; in the feedback area the key goes on to
        // the box.
        if (isKey(event, sceneKey) && editScene(entry))
            return true;
        return false;
    default:
        return false;
    }
}
