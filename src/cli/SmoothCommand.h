#pragma once

#include <QString>
#include <QStringList>

// "smooth": fills a spectrum file's Smoothed column and writes the spectrum into another folder.
class SmoothCommand {
public:
    SmoothCommand() = delete;

    static QString help();
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);
};
