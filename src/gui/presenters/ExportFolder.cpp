/*
 * Keeps the last export folder in QSettings and hands it back as the dialog's start folder. Each
 * candidate is checked with QFileInfo::isDir, so a stored folder that was removed, or an empty or
 * missing Pictures location, falls through to the next choice.
 */
#include "presenters/ExportFolder.h"

#include "app/StoredValue.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

const QString LAST_USED = QStringLiteral("Last Used");
const QString EXPORT_DIR = QStringLiteral("Export Dir");

} // namespace

QString ExportFolder::start() {
    QSettings settings;
    settings.beginGroup(LAST_USED);
    if (const auto last = StoredValue::folder(settings, EXPORT_DIR);
        last && QFileInfo(*last).isDir())
        return *last;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

QString ExportFolder::startPath(const QString& name) {
    return QDir(start()).filePath(name);
}

void ExportFolder::remember(const QString& written_path) {
    QSettings settings;
    settings.beginGroup(LAST_USED);
    // The folder that holds the written file is stored, never the file itself; a relative path
    // resolves against the current directory.
    settings.setValue(EXPORT_DIR, QFileInfo(written_path).absolutePath());
}
