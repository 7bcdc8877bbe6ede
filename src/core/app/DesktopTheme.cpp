/*
 * Decides whether the desktop uses a dark theme. It asks GNOME's gsettings for color-scheme first,
 * then for gtk-theme, and last reads the GTK_THEME environment variable. The first source that
 * gives a clear answer decides. Any failure of gsettings (missing, slow, non-zero exit) gives an
 * empty text, which matches none of the checks and passes on to the next source.
 */
#include "DesktopTheme.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QtGlobal>

namespace DesktopTheme {

namespace {

// Reads one GNOME interface key through gsettings, waiting at most a second.
QString readGnomeSetting(const QString& key) {
    const QString gsettings = QStandardPaths::findExecutable(QStringLiteral("gsettings"));
    if (gsettings.isEmpty())
        return {};
    QProcess process;
    process.start(gsettings,
                  {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.interface"), key});
    // After one second the process is killed and waited for once more, so the caller never blocks
    // longer than about two seconds.
    if (!process.waitForFinished(1000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return {};
    // gsettings prints string values in single quotes, such as 'prefer-dark', which is why the
    // checks use contains instead of equality.
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed().toLower();
}

} // namespace

bool isDark() {
    const QString scheme = readGnomeSetting(QStringLiteral("color-scheme"));
    if (scheme.contains(QStringLiteral("prefer-dark")))
        return true;
    if (scheme.contains(QStringLiteral("prefer-light")))
        return false;
    const QString gtkTheme = readGnomeSetting(QStringLiteral("gtk-theme"));
    if (gtkTheme.contains(QStringLiteral("-dark")))
        return true;
    // For example, "Adwaita:dark" ends with ":dark" and counts as dark.
    const QString environmentTheme = qEnvironmentVariable("GTK_THEME").toLower();
    return environmentTheme.endsWith(QStringLiteral(":dark")) ||
           environmentTheme.endsWith(QStringLiteral("-dark"));
}

} // namespace DesktopTheme
