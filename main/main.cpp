#include "app/MainWindow.h"
#include "app/UserDialogs.h"
#include "common/AppIdentity.h"
#include "common/DataFolder.h"
#include "common/StopSignals.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    setApplicationIdentity();

    // Boxes say "确定" and "取消", as a technician on a Chinese desktop expects.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                     QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    WidgetDialogs dialogs;
    MainWindow window(defaultDataFolder(), dialogs);
    dialogs.setOwner(&window);
    // A session that ends (log-out, shutdown) closes the window without waiting for anyone;
    // a table that could not be kept then ends the program with status 1.
    const StopSignals stops;
    QObject::connect(&stops, &StopSignals::stopRequested, &window,
                     [&window] { QCoreApplication::exit(window.endSession() ? 0 : 1); });
    window.show();
    return QApplication::exec();
}
