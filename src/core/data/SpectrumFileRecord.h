#pragma once

#include "data/MetadataLayout.h"

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <optional>

// What the spectrum file reader gives back for one file: the columns by position, the metadata
// line as key -> value texts (a later duplicate key replaces an earlier one), and the same line
// as the file had it, every field in order (layout).
struct SpectrumFileRecord {
    QVector<double> Wavelength;
    QVector<double> Intensity;
    // No value for the older four-column table.
    std::optional<QVector<double>> smoothed;
    QVector<double> bg_data;
    QVector<double> ref_data;
    QMap<QString, QString> metadata;
    MetadataLayout layout;
};
Q_DECLARE_METATYPE(SpectrumFileRecord)
