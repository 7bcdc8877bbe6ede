#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

// "peaks": the plot's peak search on a spectrum file, as JSON.
class PeaksCommand {
public:
    PeaksCommand() = delete;

    static QString help();
    // {"peaks": [{"index", "wavelength", "value", "prominence", "width", "width_height",
    // "left_ips", "right_ips"}, ...]} in ascending index; widths and crossings in samples.
    static QByteArray peaksDocument(const QVector<double>& values,
                                    const QVector<double>& wavelengths, double height,
                                    double threshold, double prominence, double width);
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);
};
