// Writes the icon the window draws as a PNG file, for the desktop's icon theme.
// Usage: writeicon FILE
#include "app/AppIcon.h"

#include <QGuiApplication>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc != 2)
        return 2;
    return appIconImage().save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
}
