// The window on screens of every size and scale: exactly as designed where the screen holds it,
// otherwise it takes the screen's available area and scrolls, and every control can still be
// reached. Each row runs this program again with its own screen, since the screen size and the
// scale are fixed once a program has started.
#include "app/MainWindow.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWindow>
#include <QtTest>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

QJsonArray rectOf(const QRect& r)
{
    return {r.x(), r.y(), r.width(), r.height()};
}

QRect rectFrom(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
}

// The window once it has been fitted to its screen: a wait for the event, with a generous bound.
void settle(MainWindow& window)
{
    if (!QTest::qWaitForWindowExposed(&window, 10000))
        std::fputs("the window was never shown\n", stderr);
    QRect last;
    // Fitting happens from the event loop; the geometry stays put once it is done.
    for (int calm = 0, rounds = 0; calm < 3 && rounds < 200; ++rounds) {
        QTest::qWait(20);
        calm = window.frameGeometry() == last ? calm + 1 : 0;
        last = window.frameGeometry();
    }
}

// Every control the technician may use, on every page, scrolled into view: those that cannot
// be seen whole (or, when larger than the view, filling it).
QJsonArray unreachableControls(MainWindow& window)
{
    auto* scroller = window.findChild<QScrollArea*>(QStringLiteral("clientScroller"));
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("选择夹1"));
    QJsonArray unreachable;
    if (!scroller || !tabs)
        return {QStringLiteral("no scroll area or tab control")};
    for (int page = 0; page < tabs->count(); ++page) {
        tabs->setCurrentIndex(page);
        QCoreApplication::processEvents();
        for (QWidget* control : scroller->widget()->findChildren<QWidget*>()) {
            if (!(control->focusPolicy() & Qt::TabFocus) || !control->isVisible())
                continue;
            // Scrolled as far as needed to show the whole control, where it fits at all.
            const QRect inClient(control->mapTo(scroller->widget(), QPoint(0, 0)),
                                 control->size());
            const QSize room = scroller->viewport()->size();
            scroller->horizontalScrollBar()->setValue(
                qMax(inClient.right() + 1 - room.width(),
                     qMin(inClient.left(), scroller->horizontalScrollBar()->value())));
            scroller->verticalScrollBar()->setValue(
                qMax(inClient.bottom() + 1 - room.height(),
                     qMin(inClient.top(), scroller->verticalScrollBar()->value())));
            const QRect inViewport(control->mapTo(scroller->viewport(), QPoint(0, 0)),
                                   control->size());
            const QRect seen = inViewport & scroller->viewport()->rect();
            if (seen.width() < qMin(control->width(), scroller->viewport()->width()) ||
                seen.height() < qMin(control->height(), scroller->viewport()->height()))
                unreachable.append(QStringLiteral("%1 %2,%3 %4x%5 in %6x%7")
                                       .arg(control->objectName())
                                       .arg(inViewport.x())
                                       .arg(inViewport.y())
                                       .arg(inViewport.width())
                                       .arg(inViewport.height())
                                       .arg(scroller->viewport()->width())
                                       .arg(scroller->viewport()->height()));
        }
    }
    return unreachable;
}

// The probe: one window on the screen given by the platform, described as one JSON line.
int probe(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QTemporaryDir folder;
    ScriptedDialogs dialogs;
    MainWindow window(folder.path(), dialogs);
    window.show();
    settle(window);
    if (QCoreApplication::arguments().contains(QStringLiteral("--to-second-screen"))) {
        const QList<QScreen*> screens = QGuiApplication::screens();
        window.windowHandle()->setScreen(screens.last());
        settle(window);
    }
    const QJsonObject result{
        {QStringLiteral("available"), rectOf(window.screen()->availableGeometry())},
        {QStringLiteral("frame"), rectOf(window.frameGeometry())},
        {QStringLiteral("scrolls"), window.scrollsItsContent()},
        {QStringLiteral("unreachable"), unreachableControls(window)},
    };
    std::puts(QJsonDocument(result).toJson(QJsonDocument::Compact).constData());
    return 0;
}

} // namespace

namespace {

// A screen the window is shown on; the window is moved to the second screen, when given.
struct Screens
{
    const char* name;
    QSize screen; // in the screen's own pixels
    QSize secondScreen;
    const char* scaleFactor;
    const char* fontDpi;
    bool scrolls;
};

const Screens screenRows[] = {
    {"full HD", {1920, 1080}, {}, "", "", false},
    {"1366 x 768", {1366, 768}, {}, "", "", false},
    {"1366 x 768, fonts at 120 dpi", {1366, 768}, {}, "", "120", true},
    {"1600 x 1000 at 150 %", {1600, 1000}, {}, "1.5", "", true},
    {"full HD at 150 %: 1280 x 720 holds it", {1920, 1080}, {}, "1.5", "", false},
    {"1280 x 800 at 150 %", {1280, 800}, {}, "1.5", "", true},
    {"4K at 200 %", {3840, 2160}, {}, "2", "", false},
    {"1024 x 600", {1024, 600}, {}, "", "", true},
    {"moved to a small second screen", {1920, 1080}, {1024, 600}, "", "", true},
};

// One probe program, on its own screens.
struct Probe
{
    QTemporaryDir folder;
    QProcess process;
};

} // namespace

class WindowFitTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void fitsTheScreen_data();
    void fitsTheScreen();

private:
    // The probes run side by side: each spends most of its time starting up.
    std::vector<std::unique_ptr<Probe>> m_probes;
};

void WindowFitTest::initTestCase()
{
    for (const Screens& row : screenRows) {
        auto probe = std::make_unique<Probe>();
        QJsonArray screens{QJsonObject{{"name", "first"},
                                       {"x", 0},
                                       {"y", 0},
                                       {"width", row.screen.width()},
                                       {"height", row.screen.height()}}};
        if (row.secondScreen.isValid())
            screens.append(QJsonObject{{"name", "second"},
                                       {"x", row.screen.width()},
                                       {"y", 0},
                                       {"width", row.secondScreen.width()},
                                       {"height", row.secondScreen.height()}});
        const QString config = probe->folder.filePath(QStringLiteral("screens.json"));
        QFile file(config);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(QJsonObject{{"screens", screens}}).toJson());
        file.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"),
                   QStringLiteral("offscreen:configfile=") + config);
        env.remove(QStringLiteral("QT_SCALE_FACTOR"));
        env.remove(QStringLiteral("QT_FONT_DPI"));
        if (*row.scaleFactor)
            env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(row.scaleFactor));
        if (*row.fontDpi)
            env.insert(QStringLiteral("QT_FONT_DPI"), QString::fromLatin1(row.fontDpi));
        probe->process.setProcessEnvironment(env);
        QStringList arguments{QStringLiteral("--probe")};
        if (row.secondScreen.isValid())
            arguments << QStringLiteral("--to-second-screen");
        probe->process.start(QCoreApplication::applicationFilePath(), arguments);
        m_probes.push_back(std::move(probe));
    }
}

void WindowFitTest::fitsTheScreen_data()
{
    QTest::addColumn<int>("row");
    for (std::size_t i = 0; i < std::size(screenRows); ++i)
        QTest::newRow(screenRows[i].name) << int(i);
}

void WindowFitTest::fitsTheScreen()
{
    QFETCH(int, row);
    const bool scrolls = screenRows[row].scrolls;
    QProcess& probe = m_probes.at(std::size_t(row))->process;
    QVERIFY2(probe.waitForFinished(60000), "the probe did not end");
    const QByteArray output = probe.readAllStandardOutput();
    const QJsonObject seen = QJsonDocument::fromJson(output.trimmed().split('\n').last()).object();
    QVERIFY2(!seen.isEmpty(), output + probe.readAllStandardError());

    const QRect available = rectFrom(seen.value(QStringLiteral("available")));
    const QRect frame = rectFrom(seen.value(QStringLiteral("frame")));
    const QString shown = QString::fromUtf8(output);
    QVERIFY2(available.contains(frame), qPrintable(shown));
    QCOMPARE(seen.value(QStringLiteral("scrolls")).toBool(), scrolls);
    if (!scrolls) // as designed: the outer size, centred
        QCOMPARE(frame, QRect(available.center() - QPoint(539, 349), QSize(1080, 700)));
    else // the whole available area, but never larger than designed
        QCOMPARE(frame, QRect(available.topLeft(), available.size().boundedTo(QSize(1080, 700))));
    QCOMPARE(seen.value(QStringLiteral("unreachable")).toArray(), QJsonArray());
}

int main(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--probe") == 0)
            return probe(argc, argv);
    }
    QCoreApplication app(argc, argv);
    WindowFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_windowfit.moc"
