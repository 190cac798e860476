/*
 * Gives Qt the program's name, organisation and version, and answers that version from
 * RELAY_VERSION.
 */
#include "common/AppIdentity.h"

#include <QCoreApplication>

void setApplicationIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("relaytool"));
    QCoreApplication::setOrganizationName(QStringLiteral("relaytool"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(programVersion()));
}

const char* programVersion()
{
    return RELAY_VERSION;
}
