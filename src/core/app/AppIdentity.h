#pragma once

#include <QString>
#include <QVersionNumber>

// Who the application is: its names (which also place the stored settings), its version and the
// path of its log file.
namespace AppIdentity {

QString organizationName();   // "Quorix"
QString applicationName();    // "Spectroscopy"
QString organizationDomain(); // the maker's web domain
QString displayName();        // "Quorix Spectroscopy"
QString versionString();      // "1.3.1", from the project version
QVersionNumber version();
QString windowTitle(); // "Quorix Spectroscopy 1.3.1"
QString logFilePath(); // "<temporary directory>/Quorix Spectroscopy.log"

} // namespace AppIdentity
