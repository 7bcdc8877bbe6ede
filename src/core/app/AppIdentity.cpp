/*
 * Supplies the application's names, version and log file path from fixed strings and the build's
 * version macro. The combined names are built from the simpler ones. Changing organizationName or
 * applicationName therefore also changes the display name, the window title and the log file name.
 */
#include "AppIdentity.h"

#include "Version.h"

#include <QDir>

namespace AppIdentity {

QString organizationName() {
    return QStringLiteral("Quorix");
}
QString applicationName() {
    return QStringLiteral("Spectroscopy");
}
QString organizationDomain() {
    return QStringLiteral("quorix-instruments.com");
}
QString displayName() {
    return organizationName() + QLatin1Char(' ') + applicationName();
}
QString versionString() {
    return QStringLiteral(QUORIX_VERSION_STRING);
}
QVersionNumber version() {
    return QVersionNumber::fromString(versionString());
}
QString windowTitle() {
    return displayName() + QLatin1Char(' ') + versionString();
}

QString logFilePath() {
    // The log file sits in the system temporary directory and takes its name from displayName, so
    // the file name contains a blank.
    return QDir(QDir::tempPath()).filePath(displayName() + QStringLiteral(".log"));
}

} // namespace AppIdentity
