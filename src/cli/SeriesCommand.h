#pragma once

#include "numeric/SeriesBand.h"

#include <QString>
#include <QStringList>
#include <QVector>

class OptionReader;

// "series": a time series over spectrum files, in the order of their timestamps, as CSV.
class SeriesCommand {
public:
    SeriesCommand() = delete;

    static QString help();
    // `arguments` follow the command's name. Returns the exit status; throws UsageError.
    static int run(const QStringList& arguments);
    // The bands given with the option `name` (one or more); throws UsageError for none or for
    // one that does not read.
    static QVector<SeriesBand> readBands(const OptionReader& options, const QString& name,
                                         bool integral);
};
