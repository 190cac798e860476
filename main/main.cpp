#include "app/MainWindow.h"
#include "app/UserDialogs.h"
#include "common/AppIdentity.h"
#include "common/DataFolder.h"
#include "common/StopSignals.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* const helpText =
    R"(用法：relaytool [--help | --version]

继电器模块配置程序：打开串口，向总线上所有模块发送管理命令，写入 123 条学习指令，
发送测试数据，并以十六进制显示模块的每一个回复。

端口号、波特率和整个学习表保存在数据文件夹的“配置.tvk”中（启动时读取，关闭时写回），
也可以用“打开文件”和“另存文件”交换 .tvkcf 文件。

不用窗口时，同样的流程可以用 relayctl 在终端里执行；没有硬件时，可以用 relaysim
模拟一个继电器模块（见 relayctl --help 与 relaysim --help）。

  --help     显示本说明
  --version  显示版本
)";

const char* const noDisplay = "relaytool：没有可用的图形显示，无法打开窗口";

// Said in one line when the window cannot be shown at all, instead of the toolkit's own
// warnings and an abort: the technician learns why, and the exit status is 1.
void endWithoutDisplay(const char* why)
{
    if (why && *why)
        std::fprintf(stderr, "%s（%s）\n", noDisplay, why);
    else
        std::fprintf(stderr, "%s\n", noDisplay);
    std::fflush(stderr);
    std::_Exit(1);
}

// What the toolkit said last about the display while connecting to it ("could not connect to
// display :5"): the reason, where its final message would only suggest reinstalling.
QByteArray displayProblem;

// While the toolkit connects to the display: its warnings about the display are held back,
// and its fatal message becomes the one line above.
void startUpMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const char* category = context.category ? context.category : "";
    if (type == QtFatalMsg) {
        endWithoutDisplay(displayProblem.isEmpty()
                              ? message.section(QLatin1Char('\n'), 0, 0).toLocal8Bit().constData()
                              : displayProblem.constData());
    }
    if (std::strncmp(category, "qt.qpa", 6) == 0) {
        if (displayProblem.isEmpty())
            displayProblem = message.section(QLatin1Char('\n'), 0, 0).toLocal8Bit();
        return;
    }
    std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
}

bool hasOption(int argc, char* argv[], const char* option)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], option) == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    if (hasOption(argc, argv, "--help") || hasOption(argc, argv, "-h")) {
        std::fputs(helpText, stdout);
        return 0;
    }
    if (hasOption(argc, argv, "--version")) {
        std::printf("relaytool %s\n", programVersion());
        return 0;
    }
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasOption(argc, argv, "-platform"))
        endWithoutDisplay("DISPLAY 与 WAYLAND_DISPLAY 均未设置");
#endif

    const QtMessageHandler usual = qInstallMessageHandler(startUpMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(usual);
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
