// Linked into every GUI suite. When the suite's application object is created, the settings
// store is moved into a temporary folder of the suite's own, so that no suite reads the user's
// settings or writes over them, and the application gets its organisation and application names,
// so that the store a suite sees is the one the program itself uses.

#include "app/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

namespace {

void isolateSettings() {
    static QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("quorix-settings-XXXXXX")));
    if (!folder.isValid())
        qFatal("Cannot create a temporary folder for the settings store: %s",
               qPrintable(folder.errorString()));
    for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, folder.filePath(QStringLiteral("user")));
        QSettings::setPath(format, QSettings::SystemScope,
                           folder.filePath(QStringLiteral("system")));
    }
    QCoreApplication::setOrganizationName(AppIdentity::organizationName());
    QCoreApplication::setApplicationName(AppIdentity::applicationName());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(isolateSettings)
