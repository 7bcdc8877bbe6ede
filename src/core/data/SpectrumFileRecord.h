#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <optional>

// What the spectrum file reader gives back for one file: the columns by position and the
// metadata line as key -> value texts (a later duplicate key replaces an earlier one).
struct SpectrumFileRecord {
    QVector<double> Wavelength;
    QVector<double> Intensity;
    // No value for the older four-column table.
    std::optional<QVector<double>> smoothed;
    QVector<double> bg_data;
    QVector<double> ref_data;
    QMap<QString, QString> metadata;
};
Q_DECLARE_METATYPE(SpectrumFileRecord)
