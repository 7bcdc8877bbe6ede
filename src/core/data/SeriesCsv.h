#pragma once

#include "data/TimeSeries.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// A time series as a CSV file: the title line "Elapsed (s),Timestamp,<column>…", then one line
// per row. Numbers are written as in spectrum files (the shortest text that reads back to the
// same double); an empty cell stays empty; the timestamp is the local clock time to the
// millisecond ("2026-12-17T04:22:09.123"). A column name holding a comma, a quote or a line
// break is quoted, quotes doubled.
class SeriesCsv {
public:
    SeriesCsv() = delete;

    static QByteArray titleLine(const QStringList& columns);
    static QByteArray rowLine(double elapsed, const QDateTime& time,
                              const QVector<std::optional<double>>& values);
    // The whole series.
    static QByteArray text(const TimeSeries& series);
    // Writes the whole series to `path` (a temporary file flushed to the disk, then renamed into
    // place). Returns why nothing was written ("<path>: No space left on device"), or an empty
    // text when the whole file is on disk.
    static QString write(const QString& path, const TimeSeries& series);
};
