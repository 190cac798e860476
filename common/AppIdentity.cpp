#include "common/AppIdentity.h"

#include <QCoreApplication>

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("relaytool"));
    QCoreApplication::setOrganizationName(QStringLiteral("relaytool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(RELAY_VERSION));
}
