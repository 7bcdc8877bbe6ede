#pragma once

#include "data/TimeSeries.h"
#include "numeric/SeriesBand.h"

#include <QString>
#include <QStringList>
#include <QVector>

// A time series built from spectrum files afterwards: each file's Intensity column over its own
// wavelengths gives one row, at the time its metadata's Timestamp names (to the second), in
// timestamp order (files of the same second in the order given). Elapsed seconds count from the
// earliest file.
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
