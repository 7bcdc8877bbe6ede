#pragma once

#include "data/WholeLinesFile.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Writes a time series as CSV row by row while it is measured: each row reaches the file (the
// operating system) as a whole line as soon as it is added, so a crash leaves every completed
// row readable, and a row that does not fit (a full disk) is taken back whole. The format is
// SeriesCsv's.
class SeriesCsvWriter {
public:
    // What open does with a file of that name that is there already.
    enum class Existing {
        // Refused ("File exists"): nothing measured before is lost.
        Keep,
        // Replaced, but only once the title line and the first row are written whole: a run that
        // fails before its first row (a wrong port, a full disk) leaves the file as it was.
        Replace,
    };

    // Creates the file and writes the title line; false with error() set when it cannot.
    bool open(const QString& path, const QStringList& columns, Existing existing = Existing::Keep);
    // Adds one row; false with error() set when it could not be written whole (the file is then
    // closed, and holds only whole rows).
    bool append(double elapsed, const QDateTime& time,
                const QVector<std::optional<double>>& values);
    // Why the last open or append failed.
    const QString& error() const { return error_; }
    bool isOpen() const { return file_.isOpen(); }
    // Closes the file; a replacement that got no row is dropped and the old file stays.
    void close() { file_.close(); }

private:
    bool failed();

    WholeLinesFile file_;
    QString error_;
};
