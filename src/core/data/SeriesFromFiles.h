#pragma once

#include "data/TimeSeries.h"
#include "numeric/SeriesBand.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A time series built from spectrum files afterwards: each file's Intensity column over its own
// wavelengths gives one row, at the time its metadata's Timestamp names (to the second), in
// timestamp order. Files of the same second follow the last number in their spectrum's Name,
// compared as a number ("Spectrum 8" before "Spectrum 10"); names without a number come after
// those with one; then the file name decides, its numbers compared as numbers ("x.csv" before
// "x (2).csv"), and files alike in all of that stay in the order given. Elapsed seconds count
// from the earliest file.
class SeriesFromFiles {
public:
    struct Result {
        TimeSeries series;
        // One line per file left out: its path and why.
        QStringList failures;
    };

    SeriesFromFiles() = delete;

    static Result build(const QStringList& paths, const QVector<SeriesBand>& bands);
};
