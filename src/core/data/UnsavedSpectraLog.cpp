/*
 * Appends timestamped one-line records to a log file kept beside the settings store.
 */
#include "data/UnsavedSpectraLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

QString UnsavedSpectraLog::defaultPath() {
    // For example, a settings file /x/App.conf gives "/x/App unsaved spectra.log".
    const QFileInfo settings(QSettings().fileName());
    return settings.dir().filePath(settings.completeBaseName() +
                                   QStringLiteral(" unsaved spectra.log"));
}

bool UnsavedSpectraLog::append(const QString& text, const QString& path) {
    const QString target = path.isEmpty() ? defaultPath() : path;
    // Creates the folder first, so a missing directory does not make the open fail.
    QDir().mkpath(QFileInfo(target).path());
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return false;
    QString line = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) +
                   QStringLiteral(" - ") + text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line += QLatin1Char('\n');
    const QByteArray bytes = line.toUtf8();
    // True only when every byte was written and then flushed; a partial write returns false.
    return file.write(bytes) == bytes.size() && file.flush();
}
