// Learning data without typing hex: a data box takes the next frame from the bus, a received
// line of the log goes into an entry, and a scene is built by clicking relays.
#include "app/FrameCapture.h"
#include "app/LearningTable.h"
#include "app/ReceiveMonitor.h"
#include "app/SceneDialog.h"
#include "link/SerialPort.h"
#include "support/WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTextBlock>
#include <QToolButton>
#include <QtTest>

namespace {

// Upper bound for each wait in the suite; qWaitFor and the QTRY macros return as soon as their
// condition holds, so a large value only lengthens a run that is already failing.
constexpr int waitMs = 20000; // generous: the machine may be busy

// Message expected when bytes are refused for length; the cases compare it followed directly by
// the refused bytes, e.g. this text plus fifty "5A" groups for a 50-byte frame.
const QString lengthMessage = QStringLiteral("请检查数据长度\r\n");
// Message expected on OK when the scene dialog's user data is not hex; the refusal row appends the
// typed text, so "A1 G2" is compared as this message plus "A1 G2".
const QString notHexMessage = QStringLiteral("请检查输入的数据是否为十六进制\r\n");

// `count` bytes of `hexByte`, as the box shows them.
QString spaced(const char* hexByte, int count)
{
    // Repeats the byte text and joins with single spaces, so spaced("5A", 3) gives "5A 5A 5A" with
    // no trailing space, and a count of 0 gives an empty string.
    return QStringList(count, QString::fromLatin1(hexByte)).join(u' ');
}

QAction* actionNamed(QMenu* menu, const char* name)
{
    // Looks the action up among the menu's children by object name, so a case depends on neither
    // its position nor its shown text; a null menu or a missing action both give null, which cases
    // that must find it check with QVERIFY.
    return menu ? menu->findChild<QAction*>(QString::fromLatin1(name)) : nullptr;
}

// The point of the log's viewport on line `line` (0-based).
QPoint pointOnLine(QPlainTextEdit* log, int line)
{
    // Finds the block for the line, puts a cursor at its start and takes the centre of that
    // cursor's rectangle, a point in viewport coordinates, which is what logMenu and a
    // context-menu event on the viewport need.
    return log->cursorRect(QTextCursor(log->document()->findBlockByNumber(line))).center();
}

} // namespace

// QtTest runs these private slots in declaration order; each slot ending in _data fills the rows
// that the slot of the same name fetches, and that slot then runs once per row.
class FrameCaptureTest : public QObject
{
    Q_OBJECT
private slots:
    // Destroys the shared window once every case has run, so it does not outlive the suite's last
    // case.
    void cleanupTestCase() { m_shared.reset(); }
    void armedBoxTakesTheNextFrame_data();
    void armedBoxTakesTheNextFrame();
    void cancelledOrDisarmedBoxStaysAsItWas_data();
    void cancelledOrDisarmedBoxStaysAsItWas();
    void closedPortSaysSoAndArmsNothing_data();
    void closedPortSaysSoAndArmsNothing();
    void oneBoxArmedAtATime();
    void aFrameBegunBeforeArmingIsNotTaken();
    void menusPopUpOnTheBoxAndTheLog();
    void receivedLineGoesToTheEntryLastWorkedOn();
    void logActionIsOfferedOnlyForReceivedLines();
    void receivedLinesAreToldFromOwnLines_data();
    void receivedLinesAreToldFromOwnLines();
    void sceneDialogFromTheWindow();
    void sceneDialogTakesItsTriggerFromTheBus();
    void sceneDialogReadsBack_data();
    void sceneDialogReadsBack();
    void sceneDialogLengthAndRefusals_data();
    void sceneDialogLengthAndRefusals();

private:
    // Pairs a fixture window with accessors to its parts; the fixture gives the window, the
    // scripted bus, the recorded message dialogs and lookup of widgets by object name.
    struct Window
    {
        WindowFixture f;
        FrameCapture& capture() { return f.window->frameCapture(); }
        LearningTable& table() { return f.window->learningTable(); }
        ReceiveMonitor& monitor() { return f.window->receiveMonitor(); }
        // Both are looked up by object name on each call, so a case always gets the widgets of
        // this window.
        QPlainTextEdit* log() { return f.find<QPlainTextEdit>(QStringLiteral("编辑框4")); }
        QTabWidget* pages() { return f.find<QTabWidget>(QStringLiteral("选择夹1")); }
        // Replies on the bus, and waits until the monitor has ended the line.
        bool reply(const QByteArray& bytes)
        {
            // Connected before the reply is sent, so a line that ends at once is still counted.
            int ended = 0;
            const QMetaObject::Connection counting =
                QObject::connect(&monitor(), &ReceiveMonitor::lineEnded, [&ended] { ++ended; });
            f.bus.reply(bytes);
            // True as soon as at least one line has ended; false only after waitMs without any.
            const bool seen = QTest::qWaitFor([&] { return ended > 0; }, waitMs);
            // Disconnected before returning because the lambda holds the local counter by
            // reference; a later lineEnded would otherwise write to a variable that no longer
            // exists.
            QObject::disconnect(counting);
            // On a timeout the log text is printed, which tells bytes shown but never ended apart
            // from bytes never shown.
            if (!seen)
                qWarning().noquote() << "no line ended; the log reads:" << monitor().logText();
            return seen;
        }
        // Key clicks and focus checks need the window active; returns false if the window does not
        // become active, or the widget does not take the focus, within waitMs.
        bool focus(QWidget* widget)
        {
            // Another case's window may have been the active one.
            f.window->activateWindow();
            if (!QTest::qWaitForWindowActive(f.window.get()))
                return false;
            widget->setFocus(Qt::OtherFocusReason);
            return QTest::qWaitFor([widget] { return QApplication::focusWidget() == widget; },
                                   waitMs);
        }
    };
    // One window with its port open for the cases that leave it so: building a window per
    // case would cost most of the suite's time. Each case finds it as a fresh one would be,
    // but for the texts of boxes other cases used.
    Window& shared()
    {
        // Created on first use only; a port that fails to open is only warned about here, so the
        // later reply calls are what fail.
        if (!m_shared) {
            m_shared = std::make_unique<Window>();
            if (!m_shared->f.openPort())
                qWarning("the shared window's port does not open");
        }
        Window& w = *m_shared;
        // Any box an earlier case left armed is disarmed first, so it cannot take this case's
        // frames.
        w.capture().cancelCapture();
        // idleInterval reads 0 once the monitor has ended the open received line; waiting for it
        // keeps a line begun by an earlier case from running into this case's first line.
        if (!QTest::qWaitFor([&w] { return w.monitor().idleInterval() == 0; }, waitMs))
            qWarning("the shared window's log line does not end");
        w.monitor().clearLog();
        w.f.dialogs.shown.clear();
        // Box texts are not reset, so each case sets the texts it checks itself.
        w.pages()->setCurrentIndex(0);
        return w;
    }
    std::unique_ptr<Window> m_shared;
    // A box counts as armed only when placeholder, tool tip and style sheet are all set;
    // looksPlain needs all three empty, so a box with only some of them set passes neither.
    static bool looksArmed(QLineEdit* box)
    {
        return !box->placeholderText().isEmpty() && !box->toolTip().isEmpty() &&
               !box->styleSheet().isEmpty();
    }
    static bool looksPlain(QLineEdit* box)
    {
        return box->placeholderText().isEmpty() && box->toolTip().isEmpty() &&
               box->styleSheet().isEmpty();
    }
};

void FrameCaptureTest::armedBoxTakesTheNextFrame_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("byMenu"); // or F7
    QTest::addColumn<int>("pageMeanwhile");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("text"); // the box afterwards; empty: refused
    // Expected texts follow the box's format: upper-case pairs separated by single spaces.
    QTest::newRow("F7, a panel key's frame")
        << 1 << false << 0 << QByteArray::fromHex("A10102") << "A1 01 02";
    QTest::newRow("menu, area 2, another page meanwhile")
        << 60 << true << 2 << QByteArray::fromHex("FD0A10FF") << "FD 0A 10 FF";
    QTest::newRow("feedback area, F7") << 123 << false << 3 << QByteArray::fromHex("00") << "00";
    // 49 bytes is taken and 50 refused, so these two rows pin the limit from both sides.
    QTest::newRow("49 bytes, as many as a box takes")
        << 5 << false << 0 << QByteArray(49, char(0x5A)) << spaced("5A", 49);
    // The empty text marks a refused row; the box must keep its 55.
    QTest::newRow("50 bytes: refused") << 5 << true << 0 << QByteArray(50, char(0x5A)) << "";
}

void FrameCaptureTest::armedBoxTakesTheNextFrame()
{
    QFETCH(int, entry);
    QFETCH(bool, byMenu);
    QFETCH(int, pageMeanwhile);
    QFETCH(QByteArray, frame);
    QFETCH(QString, text);

    Window& w = shared();
    QLineEdit* box = w.table().dataBox(entry);
    // A known old text, so the case can see that arming leaves it in place and that undo brings it
    // back.
    box->setText(QStringLiteral("55"));
    // The box's own page is shown first; areaOfEntry counts areas from 1 and tab indices start at
    // 0, hence the minus one.
    w.pages()->setCurrentIndex(LearningTable::areaOfEntry(entry) - 1);
    if (byMenu) {
        std::unique_ptr<QMenu> menu(w.capture().dataBoxMenu(entry));
        QAction* capture = actionNamed(menu.get(), "captureAction");
        QVERIFY(capture);
        QCOMPARE(capture->text(), QStringLiteral("从总线捕获"));
        QVERIFY(!capture->isChecked());
        // The box's usual edit menu is still there, above.
        QVERIFY(menu->actions().size() > 4);
        capture->trigger();
    } else {
        QTest::keyClick(box, Qt::Key_F7);
    }
    QCOMPARE(w.capture().armedBox(), box);
    QVERIFY(looksArmed(box));
    QCOMPARE(box->text(), QStringLiteral("55")); // waiting changes nothing yet
    {
        // A menu built while the box is armed shows the capture action checked, so the menu
        // reflects the state at the time it is built.
        std::unique_ptr<QMenu> menu(w.capture().dataBoxMenu(entry));
        QVERIFY(actionNamed(menu.get(), "captureAction")->isChecked());
    }
    w.pages()->setCurrentIndex(pageMeanwhile);

    // One reply both fills the box and disarms it: a capture takes one frame only.
    QVERIFY(w.reply(frame));
    QCOMPARE(w.capture().armedBox(), nullptr);
    QVERIFY(looksPlain(box));
    if (text.isEmpty()) {
        // A refused frame gives exactly one message, with the caption below, and the old text
        // stays.
        QCOMPARE(w.f.dialogs.shown.size(), std::size_t(1));
        QCOMPARE(w.f.dialogs.shown[0].text, lengthMessage + spaced("5A", 50));
        QCOMPARE(w.f.dialogs.shown[0].caption, QStringLiteral("信息："));
        QCOMPARE(box->text(), QStringLiteral("55"));
        return;
    }
    QVERIFY(w.f.dialogs.shown.empty());
    QCOMPARE(box->text(), text);
    // The page chosen meanwhile stays current: taking a frame does not bring the box's page
    // forward, unlike the log action.
    QCOMPARE(w.pages()->currentIndex(), pageMeanwhile);
    // Taken as an edit: undone in the box, the old text is back.
    box->undo();
    QCOMPARE(box->text(), QStringLiteral("55"));
    // The next frame goes nowhere.
    box->setText(QStringLiteral("66"));
    QVERIFY(w.reply(QByteArray::fromHex("B1")));
    QCOMPARE(box->text(), QStringLiteral("66"));
}

void FrameCaptureTest::cancelledOrDisarmedBoxStaysAsItWas_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape in the box") << "escape";
    QTest::newRow("Escape, the focus in the log") << "escape in log";
    QTest::newRow("the action again") << "action";
    QTest::newRow("F7 again") << "F7";
    QTest::newRow("the port moved to one that does not open") << "closed";
    QTest::newRow("the port lost") << "lost";
}

void FrameCaptureTest::cancelledOrDisarmedBoxStaysAsItWas()
{
    QFETCH(QString, how);
    // Closing the port ends a window's use for the other cases.
    const bool closes = how == QLatin1String("closed") || how == QLatin1String("lost");
    std::unique_ptr<Window> own;
    if (closes) {
        // A window of its own, dropped at the end of the case, so the shared one keeps its open
        // port.
        own = std::make_unique<Window>();
        QVERIFY(own->f.openPort());
    }
    Window& w = closes ? *own : shared();
    QLineEdit* box = w.table().dataBox(3);
    box->setText(QStringLiteral("12 34"));
    // The box needs the focus for key clicks to reach it as they would in use.
    QVERIFY(w.focus(box));
    QTest::keyClick(box, Qt::Key_F7);
    QCOMPARE(w.capture().armedBox(), box);

    if (how == QLatin1String("escape")) {
        QTest::keyClick(box, Qt::Key_Escape);
    } else if (how == QLatin1String("escape in log")) {
        // Escape with the focus in the log also cancels, so the cancel key is not bound to the box
        // alone.
        QVERIFY(w.focus(w.log()));
        QTest::keyClick(w.log(), Qt::Key_Escape);
    } else if (how == QLatin1String("action")) {
        std::unique_ptr<QMenu> menu(w.capture().dataBoxMenu(3));
        actionNamed(menu.get(), "captureAction")->trigger();
    } else if (how == QLatin1String("F7")) {
        QTest::keyClick(box, Qt::Key_F7);
    } else if (how == QLatin1String("closed")) {
        // Opening a port named 99 fails, and that failed open is enough to disarm the box.
        QVERIFY(!w.f.openPort(QStringLiteral("99")));
    } else {
        // hangUp drops the bus side; the wait covers the port noticing the loss later, from the
        // event loop.
        w.f.bus.hangUp();
        QTRY_VERIFY_WITH_TIMEOUT(!w.f.window->serialPort().isOpen(), waitMs);
    }
    QCOMPARE(w.capture().armedBox(), nullptr);
    QVERIFY(looksPlain(box));
    // None of these ways shows a message, unlike arming on a port that is not open.
    QVERIFY(w.f.dialogs.shown.empty());
    // With the port still open a reply is sent, to show it no longer reaches the box; the closed
    // cases cannot reply.
    if (!closes)
        QVERIFY(w.reply(QByteArray::fromHex("A1")));
    QCOMPARE(box->text(), QStringLiteral("12 34"));
}

void FrameCaptureTest::closedPortSaysSoAndArmsNothing_data()
{
    QTest::addColumn<bool>("byMenu");
    QTest::newRow("F7") << false;
    QTest::newRow("menu") << true;
}

void FrameCaptureTest::closedPortSaysSoAndArmsNothing()
{
    QFETCH(bool, byMenu);
    // A fresh window whose port was never opened.
    Window w;
    QLineEdit* box = w.table().dataBox(2);
    if (byMenu) {
        std::unique_ptr<QMenu> menu(w.capture().dataBoxMenu(2));
        actionNamed(menu.get(), "captureAction")->trigger();
    } else {
        QTest::keyClick(box, Qt::Key_F7);
    }
    QCOMPARE(w.capture().armedBox(), nullptr);
    QVERIFY(looksPlain(box));
    // Exactly one message, and its text must mention the port.
    QCOMPARE(w.f.dialogs.shown.size(), std::size_t(1));
    QVERIFY2(w.f.dialogs.shown[0].text.contains(QStringLiteral("串口未打开")),
             qPrintable(w.f.dialogs.shown[0].text));
    // The message is checked to be shown without a cancel choice.
    QVERIFY(!w.f.dialogs.shown[0].withCancel);
}

void FrameCaptureTest::oneBoxArmedAtATime()
{
    Window& w = shared();
    QLineEdit* first = w.table().dataBox(1);
    QLineEdit* second = w.table().dataBox(50);
    first->clear();
    second->clear();
    // Arming a second box moves the capture: only the last one armed waits, and the first goes
    // back to the plain look.
    QTest::keyClick(first, Qt::Key_F7);
    QTest::keyClick(second, Qt::Key_F7);
    QCOMPARE(w.capture().armedBox(), second);
    QVERIFY(looksPlain(first));
    QVERIFY(looksArmed(second));
    QVERIFY(w.reply(QByteArray::fromHex("C1C2")));
    // The first box stays empty after the reply.
    QCOMPARE(first->text(), QString());
    QCOMPARE(second->text(), QStringLiteral("C1 C2"));
}

void FrameCaptureTest::aFrameBegunBeforeArmingIsNotTaken()
{
    Window& w = shared();
    QLineEdit* box = w.table().dataBox(4);
    // Bytes shown, their line still open when the box is armed.
    w.monitor().showReceivedBytes(QByteArray::fromHex("E1E2"));
    QVERIFY(w.monitor().idleInterval() > 0);
    // F7 while the E1 E2 line is still open.
    QTest::keyClick(box, Qt::Key_F7);
    // Once that line ends, the box must still be empty: bytes of a line begun before arming are
    // not delivered.
    QTRY_COMPARE_WITH_TIMEOUT(w.monitor().idleInterval(), 0, waitMs);
    QCOMPARE(box->text(), QString());
    QCOMPARE(w.capture().armedBox(), box);
    // Only a line begun after arming is taken.
    QVERIFY(w.reply(QByteArray::fromHex("F1F2")));
    QCOMPARE(box->text(), QStringLiteral("F1 F2"));
}

void FrameCaptureTest::menusPopUpOnTheBoxAndTheLog()
{
    Window& w = shared();
    QVERIFY(w.reply(QByteArray::fromHex("D1D2")));
    QLineEdit* box = w.table().dataBox(9);
    QVERIFY(w.focus(box));
    // Whatever menu pops up next: the action of that name is chosen from it.
    QStringList offered;
    // The choice is queued before the event is sent, so it runs from the event loop the popped-up
    // menu waits in; it collects every offered text before closing the menu.
    const auto choose = [&offered](const char* name) {
        QTimer::singleShot(0, [&offered, name] {
            // Every menu shown is closed, so that nothing waits for a click that never comes.
            QMenu* menu = nullptr;
            // If several menus are visible, the last one found in the list is taken.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* shown = qobject_cast<QMenu*>(w); shown && shown->isVisible())
                    menu = shown;
            if (!menu)
                return;
            for (QAction* a : menu->actions())
                offered.append(a->text());
            QAction* action = actionNamed(menu, name);
            // Closed before triggering, so the action's effect happens with no menu left open.
            menu->close();
            if (action)
                action->trigger();
        });
    };
    choose("captureAction");
    QContextMenuEvent onBox(QContextMenuEvent::Mouse, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(box, &onBox);
    // The box's menu offers the scene action as well as capture.
    QVERIFY2(offered.contains(QStringLiteral("编辑场景…")), qPrintable(offered.join(u'|')));
    QCOMPARE(w.capture().armedBox(), box);
    w.capture().cancelCapture();

    offered.clear();
    choose("useLineAction");
    const QPoint onLine = pointOnLine(w.log(), 0);
    QContextMenuEvent onLog(QContextMenuEvent::Mouse, onLine,
                            w.log()->viewport()->mapToGlobal(onLine));
    QApplication::sendEvent(w.log()->viewport(), &onLog);
    // The use-line action names entry 9, the box focused before, and choosing it writes that
    // line's bytes into it.
    QVERIFY2(offered.contains(QStringLiteral("用作第9条的数据")), qPrintable(offered.join(u'|')));
    QCOMPARE(box->text(), QStringLiteral("D1 D2"));
}

void FrameCaptureTest::receivedLineGoesToTheEntryLastWorkedOn()
{
    Window& w = shared();
    QVERIFY(w.reply(QByteArray::fromHex("FD0A10")));
    QVERIFY(w.reply(QByteArray(50, char(0x77))));
    QLineEdit* box = w.table().dataBox(70);
    box->setText(QStringLiteral("99"));
    w.pages()->setCurrentIndex(1);
    QVERIFY(w.focus(box));
    QTest::keyClick(box, Qt::Key_F7); // filled from the log, it waits no more
    QVERIFY(w.focus(w.log())); // a click into the log takes the focus; the entry is kept
    // Another page is shown so that the action's switch back can be seen.
    w.pages()->setCurrentIndex(3);

    std::unique_ptr<QMenu> menu(w.capture().logMenu(pointOnLine(w.log(), 0)));
    QAction* use = actionNamed(menu.get(), "useLineAction");
    QVERIFY(use);
    // The action names entry 70, kept although the log now has the focus.
    QCOMPARE(use->text(), QStringLiteral("用作第70条的数据"));
    QVERIFY(use->isEnabled());
    use->trigger();
    QCOMPARE(box->text(), QStringLiteral("FD 0A 10"));
    QCOMPARE(w.capture().armedBox(), nullptr);
    // Shown where it went.
    QCOMPARE(w.pages()->currentIndex(), 1);
    // The box also gets the focus back; QTRY because the focus moves through the event loop.
    QTRY_COMPARE(QApplication::focusWidget(), box);
    box->undo();
    QCOMPARE(box->text(), QStringLiteral("99"));

    // A line longer than a box takes is refused as a typed one would be.
    menu.reset(w.capture().logMenu(pointOnLine(w.log(), 1)));
    actionNamed(menu.get(), "useLineAction")->trigger();
    QCOMPARE(w.f.dialogs.shown.size(), std::size_t(1));
    // The same message as for a 50-byte frame from the bus, and the box keeps 99.
    QCOMPARE(w.f.dialogs.shown[0].text, lengthMessage + spaced("77", 50));
    QCOMPARE(box->text(), QStringLiteral("99"));
}

void FrameCaptureTest::logActionIsOfferedOnlyForReceivedLines()
{
    // A fresh window, so that no data box has had the focus yet, which a shared window cannot
    // promise.
    Window w;
    QVERIFY(w.f.openPort());
    QVERIFY(w.reply(QByteArray::fromHex("A1B2")));
    // Before any data box had the focus, the action says what to do first.
    {
        std::unique_ptr<QMenu> menu(w.capture().logMenu(pointOnLine(w.log(), 0)));
        QAction* use = actionNamed(menu.get(), "useLineAction");
        QVERIFY(use);
        // Offered but disabled, its text pointing to a data box.
        QVERIFY(!use->isEnabled());
        QVERIFY2(use->text().contains(QStringLiteral("数据框")), qPrintable(use->text()));
    }
    // Focusing box 2 gives the action an entry to write to.
    QVERIFY(w.focus(w.table().dataBox(2)));
    // The test send's echo reads like received bytes, but is the tool's own line.
    w.f.find<QLineEdit>(QStringLiteral("编辑框5"))->setText(QStringLiteral("A1 B2 "));
    // The send button writes the two bytes; waitForBytes checks that they reached the bus, and the
    // log then holds the received line followed by the own line with the same text.
    w.f.click(QStringLiteral("按钮13"));
    QVERIFY(w.f.bus.waitForBytes(2, waitMs));
    QTRY_VERIFY_WITH_TIMEOUT(w.monitor().logText().contains(QStringLiteral("A1 B2 \r\nA1 B2 \r\n")),
                             waitMs);
    QTextCursor end(w.log()->document()); // typed by the technician
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral("C1 "));
    const struct
    {
        int line;
        bool offered;
    } lines[] = {{0, true}, {1, false}, {2, false}};
    for (const auto& line : lines) {
        std::unique_ptr<QMenu> menu(w.capture().logMenu(pointOnLine(w.log(), line.line)));
        QVERIFY2(bool(actionNamed(menu.get(), "useLineAction")) == line.offered,
                 qPrintable(w.log()->document()->findBlockByNumber(line.line).text()));
        QVERIFY(!menu->actions().isEmpty()); // the log's own menu
    }
}

void FrameCaptureTest::receivedLinesAreToldFromOwnLines_data()
{
    // Steps: "<hex" bytes received, ">text" the tool's own text, "+text" typed by the
    // technician at the end of the log, "tick" the received line's end. Each line of the log:
    // the bytes it offers as received, "-" for none.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("lines");

    // The final "-" is the empty line left after the last tick ends its line.
    QTest::newRow("received, an echo that reads like it, received")
        << QStringList{"<B1B2", "tick", ">B1 B2 \r\n", "<C1", "tick"}
        << QStringList{"B1B2", "-", "C1", "-"};
    // Own text that comes while D1's line is still open starts a line of its own, and D2 after it
    // starts another.
    QTest::newRow("an echo within the received line's time")
        << QStringList{"<D1", ">D1 \r\n", "<D2", "tick"} << QStringList{"D1", "-", "D2", "-"};
    // Three lines only: the own text's leading break leaves no extra empty line after the received
    // one.
    QTest::newRow("the tool's own lines")
        << QStringList{"<FD01", ">\r\n发送完成！\r\n", "tick"} << QStringList{"FD01", "-", "-"};
    // Typed text on a received line makes that whole line offer nothing.
    QTest::newRow("typed into a received line")
        << QStringList{"<E1", "+E2 ", "tick"} << QStringList{"-", "-"};
    // Bytes received onto a line that already has typed text offer nothing either.
    QTest::newRow("received after typed text on its line")
        << QStringList{"+note ", "<E1", "tick"} << QStringList{"-", "-"};
}

void FrameCaptureTest::receivedLinesAreToldFromOwnLines()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, lines);
    Window& w = shared();
    for (const QString& step : steps) {
        if (step == QLatin1String("tick")) {
            // Waits for the monitor to end the open received line by itself.
            QTRY_COMPARE_WITH_TIMEOUT(w.monitor().idleInterval(), 0, waitMs);
        } else if (step.startsWith(u'<')) {
            // showReceivedBytes feeds the monitor directly, without the bus, so only the line's
            // end depends on timing.
            w.monitor().showReceivedBytes(QByteArray::fromHex(step.mid(1).toLatin1()));
        } else if (step.startsWith(u'+')) {
            QTextCursor end(w.log()->document());
            end.movePosition(QTextCursor::End);
            // Inserted through a cursor, as typing would, not through the monitor.
            end.insertText(step.mid(1));
        } else {
            w.monitor().appendOwnText(step.mid(1));
        }
    }
    QStringList told;
    for (QTextBlock line = w.log()->document()->begin(); line.isValid(); line = line.next()) {
        // receivedBytesOn gives bytes only for a line it counts as received; they are listed as
        // upper-case hex without spaces to match the rows.
        const std::optional<QByteArray> bytes = w.monitor().receivedBytesOn(line);
        told.append(bytes ? QString::fromLatin1(bytes->toHex().toUpper()) : QStringLiteral("-"));
    }
    QCOMPARE(told, lines);
}

void FrameCaptureTest::sceneDialogFromTheWindow()
{
    Window& w = shared();
    LearningTable& table = w.table();
    QLineEdit* box = table.dataBox(3);
    box->setText(QStringLiteral("01 00 FF FF FF FF FF FF A1"));
    // Relay index 2 and function index 1, which Escape must leave as they are.
    table.setRelayIndex(3, 2);
    table.setFunctionIndex(3, 1);

    // Escape: nothing changes. The box no longer waits for a frame: the dialog has its text.
    QTest::keyClick(box, Qt::Key_F7);
    QTest::keyClick(box, Qt::Key_F8);
    QCOMPARE(w.capture().armedBox(), nullptr);
    SceneDialog* dialog = w.capture().openSceneDialog();
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    // Nine bytes are read as eight states plus A1 as user data, as in sceneDialogReadsBack's first
    // row.
    QCOMPARE(dialog->relays(), 8);
    dialog->findChild<QToolButton*>(QStringLiteral("relay2On"))->click();
    QTest::keyClick(dialog, Qt::Key_Escape);
    // openSceneDialog gives null once the dialog is gone; QTRY lets its closing finish.
    QTRY_VERIFY(!w.capture().openSceneDialog());
    QCOMPARE(box->text(), QStringLiteral("01 00 FF FF FF FF FF FF A1"));
    QCOMPARE(table.relayIndex(3), 2);
    QCOMPARE(table.functionIndex(3), 1);

    // Enter: the states and the data are written, and the entry becomes a scene.
    std::unique_ptr<QMenu> menu(w.capture().dataBoxMenu(3));
    QAction* edit = actionNamed(menu.get(), "sceneAction");
    QVERIFY(edit);
    QCOMPARE(edit->text(), QStringLiteral("编辑场景…"));
    edit->trigger();
    dialog = w.capture().openSceneDialog();
    QVERIFY(dialog);
    dialog->findChild<QToolButton*>(QStringLiteral("relay2On"))->click();
    dialog->findChild<QToolButton*>(QStringLiteral("relay8Off"))->click();
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("userData")), Qt::Key_Return);
    QTRY_VERIFY(!w.capture().openSceneDialog());
    // Relay 2 on turns its 00 into 01, relay 8 off turns its FF into 00, and the user data A1
    // follows unchanged.
    QCOMPARE(box->text(), QStringLiteral("01 01 FF FF FF FF FF 00 A1"));
    QCOMPARE(table.relaySelector(3)->currentText(), QStringLiteral("场景"));
    QCOMPARE(table.functionSelector(3)->currentText(), QStringLiteral("场景"));
    // Indices 17 and 4 are where the two selectors hold the scene text checked above.
    QCOMPARE(table.relayIndex(3), 17);
    QCOMPARE(table.functionIndex(3), 4);
    // The whole write is a single undo step in the box.
    box->undo();
    QCOMPARE(box->text(), QStringLiteral("01 00 FF FF FF FF FF FF A1"));

    // The size chosen last decides where both could be read: chosen here, for entry 4.
    table.setDataText(4, spaced("01", 16));
    QTest::keyClick(table.dataBox(4), Qt::Key_F8);
    dialog = w.capture().openSceneDialog();
    // Sixteen 01 bytes fit both readings; the dialog opens with 8 until 16 is chosen below.
    QCOMPARE(dialog->relays(), 8);
    dialog->findChild<QRadioButton*>(QStringLiteral("relays16"))->click();
    QCOMPARE(dialog->relays(), 16);
    // Even a rejected dialog keeps the size chosen in it, and the next dialog for the same text
    // starts with it.
    dialog->reject();
    QTRY_VERIFY(!w.capture().openSceneDialog());
    QCOMPARE(w.capture().sceneRelays(), 16);
    QTest::keyClick(table.dataBox(4), Qt::Key_F8);
    QCOMPARE(w.capture().openSceneDialog()->relays(), 16);
    w.capture().openSceneDialog()->reject();
    QTRY_VERIFY(!w.capture().openSceneDialog());

    // No scenes in the feedback area.
    QTest::keyClick(table.dataBox(90), Qt::Key_F8);
    // Entry 90 is in the feedback area: F8 opens nothing, and the box menu keeps capture but lacks
    // the scene action.
    QVERIFY(!w.capture().openSceneDialog());
    menu.reset(w.capture().dataBoxMenu(90));
    QVERIFY(!actionNamed(menu.get(), "sceneAction"));
    QVERIFY(actionNamed(menu.get(), "captureAction"));
}

void FrameCaptureTest::sceneDialogTakesItsTriggerFromTheBus()
{
    Window& w = shared();
    // Entry 20's box is empty, so the dialog starts without states or user data.
    QTest::keyClick(w.table().dataBox(20), Qt::Key_F8);
    SceneDialog* dialog = w.capture().openSceneDialog();
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowActive(dialog));
    dialog->findChild<QRadioButton*>(QStringLiteral("relays16"))->click();
    auto* userData = dialog->findChild<QLineEdit*>(QStringLiteral("userData"));
    // The capture button arms the dialog's own user-data box through the same FrameCapture as a
    // data box.
    dialog->findChild<QPushButton*>(QStringLiteral("captureButton"))->click();
    QCOMPARE(w.capture().armedBox(), userData);
    // The first Escape cancels the capture, and the dialog stays.
    QTest::keyClick(userData, Qt::Key_Escape);
    QCOMPARE(w.capture().armedBox(), nullptr);
    QVERIFY(dialog->isVisible());
    QTest::keyClick(userData, Qt::Key_F7);
    QCOMPARE(w.capture().armedBox(), userData);
    // The reply fills the dialog's box like any data box.
    QVERIFY(w.reply(QByteArray::fromHex("9A9B")));
    QCOMPARE(userData->text(), QStringLiteral("9A 9B"));
    dialog->findChild<QToolButton*>(QStringLiteral("relay16On"))->click();
    dialog->accept();
    QTRY_VERIFY(!w.capture().openSceneDialog());
    // Sixteen relays: fifteen FF for no action, 01 for relay 16 on, then 9A 9B as user data.
    QCOMPARE(w.table().dataText(20), spaced("FF", 15) + QStringLiteral(" 01 9A 9B"));

    // A dialog closed while its box waits leaves nothing armed.
    QTest::keyClick(w.table().dataBox(21), Qt::Key_F8);
    dialog = w.capture().openSceneDialog();
    // Armed inside a second dialog; rejecting it must disarm, so the later 9C reply is written
    // nowhere.
    QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("userData")), Qt::Key_F7);
    QVERIFY(w.capture().armedBox());
    dialog->reject();
    QCOMPARE(w.capture().armedBox(), nullptr);
    QVERIFY(w.reply(QByteArray::fromHex("9C")));
    QCOMPARE(w.table().dataText(21), QString());
}

void FrameCaptureTest::sceneDialogReadsBack_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("preferred");
    QTest::addColumn<int>("relays");
    QTest::addColumn<QString>("states"); // one character per relay: 1 on, 0 off, - no action
    QTest::addColumn<QString>("userData");
    QTest::addColumn<int>("switchTo"); // then the other size is chosen; 0: not
    QTest::addColumn<QString>("statesAfter");
    QTest::addColumn<QString>("userDataAfter");

    // Every byte here is 01, 00 or FF, so all sixteen read as states, or the first eight as states
    // and the rest as user data; the preferred size decides between the two.
    const QString sixteen = QStringLiteral("01 00 FF 01 00 FF 01 00 00 00 00 00 01 01 01 01");
    QTest::newRow("8 states and data") << "01 00 FF 01 00 FF 01 00 A1" << 16 << 8 << "10-10-10"
                                       << "A1" << 0 << ""
                                       << "";
    QTest::newRow("both sizes, 16 chosen last, read again as 8")
        << sixteen + " C3" << 16 << 16 << "10-10-1000001111"
        << "C3" << 8 << "10-10-10"
        << "00 00 00 00 01 01 01 01 C3";
    QTest::newRow("both sizes, 8 chosen last, read again as 16")
        << sixteen << 8 << 8 << "10-10-10"
        << "00 00 00 00 01 01 01 01" << 16 << "10-10-1000001111"
        << "";
    // B1 is none of 01, 00 or FF, so nine bytes read only as eight states plus data even with 16
    // preferred; switching to 16 leaves relays 9 to 16 at no action.
    QTest::newRow("8 states only: 16 adds relays left as they are")
        << "01 01 01 01 01 01 01 01 B1" << 16 << 8 << "11111111"
        << "B1" << 16 << "11111111--------"
        << "B1";
    // Two bytes are too few for eight states, so both become user data and every relay shows no
    // action.
    QTest::newRow("a trigger alone becomes the user data")
        << "A1 B2" << 16 << 16 << "----------------"
        << "A1 B2" << 0 << ""
        << "";
    // Text that is not hex gives empty user data and every relay at no action.
    QTest::newRow("no hex: starts empty") << "XY" << 8 << 8 << "--------"
                                          << "" << 0 << ""
                                          << "";
    QTest::newRow("empty") << "" << 16 << 16 << "----------------"
                           << "" << 0 << ""
                           << "";
}

void FrameCaptureTest::sceneDialogReadsBack()
{
    QFETCH(QString, text);
    QFETCH(int, preferred);
    QFETCH(int, relays);
    QFETCH(QString, states);
    QFETCH(QString, userData);
    QFETCH(int, switchTo);
    QFETCH(QString, statesAfter);
    QFETCH(QString, userDataAfter);

    ScriptedDialogs dialogs;
    SceneDialog dialog(7, text, preferred, {}, dialogs, nullptr);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("编辑场景 - 第7条"));
    // A dialog built this way keeps its capture button hidden; the one the window opens shows it.
    QVERIFY(!dialog.findChild<QPushButton*>(QStringLiteral("captureButton"))->isVisibleTo(&dialog));
    const auto statesShown = [&dialog] {
        QString shown;
        for (int relay = 1; relay <= dialog.relays(); ++relay) {
            const auto* on = dialog.findChild<QToolButton*>(QStringLiteral("relay%1On").arg(relay));
            const auto* off =
                dialog.findChild<QToolButton*>(QStringLiteral("relay%1Off").arg(relay));
            const auto* none =
                dialog.findChild<QToolButton*>(QStringLiteral("relay%1NoAction").arg(relay));
            // A row with none of its three buttons checked shows '?', which no expected string
            // contains, so it fails the compare.
            shown += on->isChecked()     ? u'1'
                     : off->isChecked()  ? u'0'
                     : none->isChecked() ? u'-'
                                         : u'?';
        }
        return shown;
    };
    const auto rowsShown = [&dialog] {
        int shown = 0;
        // Counts visible rows over all 16 possible relays, so rows beyond the chosen size are
        // checked to be hidden.
        for (int relay = 1; relay <= 16; ++relay)
            shown += dialog.findChild<QToolButton*>(QStringLiteral("relay%1On").arg(relay))
                         ->isVisibleTo(&dialog);
        return shown;
    };
    QCOMPARE(dialog.relays(), relays);
    QCOMPARE(rowsShown(), relays);
    QCOMPARE(statesShown(), states);
    QCOMPARE(dialog.userDataText(), userData);
    // Exactly one relaysChosen is expected for a click on the other size.
    QSignalSpy chosen(&dialog, &SceneDialog::relaysChosen);
    if (switchTo) {
        dialog.findChild<QRadioButton*>(QStringLiteral("relays%1").arg(switchTo))->click();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(dialog.relays(), switchTo);
        QCOMPARE(rowsShown(), switchTo);
        QCOMPARE(statesShown(), statesAfter);
        QCOMPARE(dialog.userDataText(), userDataAfter);
    }
    // Changed by hand, a change of size keeps what was chosen.
    dialog.findChild<QToolButton*>(QStringLiteral("relay1Off"))->click();
    // Whatever the size is now, the other one is chosen; relay 1 Off and the user data must both
    // survive the switch.
    const int other = dialog.relays() == 8 ? 16 : 8;
    const QString data = dialog.userDataText();
    dialog.findChild<QRadioButton*>(QStringLiteral("relays%1").arg(other))->click();
    QCOMPARE(dialog.userDataText(), data);
    QCOMPARE(dialog.state(1), scene::RelayState::Off);
}

void FrameCaptureTest::sceneDialogLengthAndRefusals_data()
{
    QTest::addColumn<int>("relays");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown"); // in the length line
    QTest::addColumn<bool>("okEnabled");
    QTest::addColumn<QString>("refusal"); // the message on OK; empty: accepted
    QTest::addColumn<QString>("written");

    // 40 bytes: 16 state bytes plus 24 typed.
    QTest::newRow("40 bytes: fits") << 16 << spaced("AB", 24) << "长度：40 字节" << true << ""
                                    << spaced("FF", 16) + u' ' + spaced("AB", 24);
    // 8 + 33 = 41 bytes: over the rule's 40, a warning shown, but OK stays enabled.
    QTest::newRow("41 bytes: a warning, still written")
        << 8 << spaced("AB", 33) << "超过40字节" << true << ""
        << spaced("FF", 8) + u' ' + spaced("AB", 33);
    // 16 + 33 = 49 bytes, the most that can be written.
    QTest::newRow("49 bytes: a warning, still written")
        << 16 << spaced("CD", 33) << "长度：49 字节" << true << ""
        << spaced("FF", 16) + u' ' + spaced("CD", 33);
    // 16 + 34 = 50 bytes: OK is disabled and no message is shown.
    QTest::newRow("50 bytes: cannot be written")
        << 16 << spaced("CD", 34) << "不能写入" << false << ""
        << "";
    // Counted as 8 + 2 = 10 bytes although not hex; the refusal comes only on OK.
    QTest::newRow("not hex: refused as typed") << 8 << "A1 G2"
                                               << "长度：10 字节" << true << notHexMessage + "A1 G2"
                                               << "";
    // "ABC" counts as 8 + 2 = 10 bytes and is written with its odd digit as a lone C group.
    QTest::newRow("odd digits, as a typed text may have")
        << 8 << "ABC"
        << "长度：10 字节" << true << "" << spaced("FF", 8) + " AB C";
}

void FrameCaptureTest::sceneDialogLengthAndRefusals()
{
    QFETCH(int, relays);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(bool, okEnabled);
    QFETCH(QString, refusal);
    QFETCH(QString, written);

    ScriptedDialogs dialogs;
    SceneDialog dialog(1, QString(), relays, {}, dialogs, nullptr);
    dialog.show();
    QCOMPARE(dialog.findChild<QLabel*>(QStringLiteral("lengthRule"))->text(),
             QStringLiteral("每条自定义指令总长不能超过40个字节（场景数据也应计算在内）"));
    auto* userData = dialog.findChild<QLineEdit*>(QStringLiteral("userData"));
    // Typed in lower case to check that the box shows it in upper case.
    QTest::keyClicks(userData, typed.toLower());
    QCOMPARE(userData->text(), typed); // typed letters become upper case, as in a data box
    const QString length = dialog.findChild<QLabel*>(QStringLiteral("lengthLabel"))->text();
    QVERIFY2(length.contains(shown), qPrintable(length));
    auto* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QCOMPARE(ok->isEnabled(), okEnabled);
    // Return in the user-data box stands for OK.
    QTest::keyClick(userData, Qt::Key_Return);
    // Blocked or refused: the dialog stays open, and result() is still Rejected, QDialog's value
    // before any accept.
    if (!okEnabled || !refusal.isEmpty()) {
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(dialogs.shown.size(), std::size_t(refusal.isEmpty() ? 0 : 1));
        if (!refusal.isEmpty())
            QCOMPARE(dialogs.shown[0].text, refusal);
        return;
    }
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // dataText is the state bytes followed by the typed bytes, spaced as in a data box.
    QCOMPARE(dialog.dataText(), written);
    QVERIFY(dialogs.shown.empty());
}

QTEST_MAIN(FrameCaptureTest)
#include "tst_framecapture.moc"
