#pragma once

#include <QString>

// The folder an export's file dialog starts in, shared by the plot's and the time series'
// exports: the folder the last export went to, kept in the settings store (group "Last Used",
// key "Export Dir") as soon as an export is written; before any, or when that folder is gone,
// ~/Pictures when it exists, else the home folder.
class ExportFolder {
public:
    ExportFolder() = delete;

    static QString start();
    // `name` inside start(): the dialog proposes a file name, never the name of a folder.
    static QString startPath(const QString& name);
    // Notes the folder of a file just written.
    static void remember(const QString& written_path);
};
