/*
 * Builds a main window over a fresh data folder, with XDG_CONFIG_HOME pointed at a fresh folder of
 * the test's and a pseudo-terminal linked as port 1. A callback may fill the data folder before
 * the window exists. restartWindow rebuilds the window over the same folder, so whatever the
 * previous window left there is what the next one finds.
 */
#include "support/WindowFixture.h"

#include "common/DataFolder.h"
#include "link/SerialPort.h"

#include <QFile>
#include <QLineEdit>

WindowFixture::WindowFixture(const std::function<void(const QString& folder)>& prepareFolder)
{
    // Set before any window is made, so code in this process that resolves the XDG configuration
    // home finds the test's folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    bus.linkAs(portsFolder(folder.path()), 1);
    if (prepareFolder)
        prepareFolder(folder.path());
    window = std::make_unique<MainWindow>(folder.path(), dialogs);
    window->show();
}

WindowFixture::~WindowFixture()
{
    window.reset();
}

void WindowFixture::click(const QString& name) const
{
    QPushButton* b = button(name);
    Q_ASSERT_X(b, "WindowFixture::click", qPrintable(name));
    b->click();
}

bool WindowFixture::openPort(const QString& portText, const QString& baudText)
{
    find<QLineEdit>(QStringLiteral("编辑框1"))->setText(portText);
    find<QLineEdit>(QStringLiteral("编辑框2"))->setText(baudText);
    click(QStringLiteral("按钮1"));
    // Success is read from the window's port state, not from the click.
    return window->serialPort().isOpen();
}

void WindowFixture::closeWindow()
{
    if (window)
        window->close();
}

void WindowFixture::restartWindow()
{
    closeWindow();
    window.reset();
    window = std::make_unique<MainWindow>(folder.path(), dialogs);
    window->show();
}
