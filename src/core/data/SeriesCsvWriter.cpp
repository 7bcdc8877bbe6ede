/*
 * Wraps a WholeLinesFile: open writes the title line, and append adds one row and then calls
 * replace. failed copies the file's error and closes the file, so after any failure isOpen is
 * false until the next open.
 */
#include "data/SeriesCsvWriter.h"

#include "data/SeriesCsv.h"

bool SeriesCsvWriter::open(const QString& path, const QStringList& columns, Existing existing) {
    // Cleared so that error() describes only this attempt.
    error_.clear();
    const WholeLinesFile::Mode mode = existing == Existing::Replace
                                          ? WholeLinesFile::Mode::Replacement
                                          : WholeLinesFile::Mode::CreateNew;
    if (!file_.open(path, mode) || !file_.append(SeriesCsv::titleLine(columns)))
        return failed();
    return true;
}

bool SeriesCsvWriter::append(double elapsed, const QDateTime& time,
                             const QVector<std::optional<double>>& values) {
    // Before open, or after a failure, append refuses with its own message instead of reaching the
    // file.
    if (!file_.isOpen()) {
        error_ = QStringLiteral("the series file is not open");
        return false;
    }
    // A replaced file gets its name with the first row.
    if (!file_.append(SeriesCsv::rowLine(elapsed, time, values)) || !file_.replace())
        return failed();
    return true;
}

bool SeriesCsvWriter::failed() {
    error_ = file_.error();
    // Closing here makes later appends take the not-open branch.
    file_.close();
    return false;
}
