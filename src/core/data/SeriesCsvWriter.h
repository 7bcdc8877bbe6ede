#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// Writes a time series as CSV row by row while it is measured: each row reaches the file (the
// operating system) as a whole line as soon as it is added, so a crash leaves every completed
// row readable. The format is SeriesCsv's.
class SeriesCsvWriter {
public:
    // Creates (or empties) the file and writes the title line; false with error() set when it
    // cannot.
    bool open(const QString& path, const QStringList& columns);
    // Adds one row; false with error() set when it could not be written whole.
    bool append(double elapsed, const QDateTime& time,
                const QVector<std::optional<double>>& values);
    // Why the last open or append failed.
    const QString& error() const { return error_; }
    bool isOpen() const { return file_.isOpen(); }
    void close() { file_.close(); }

private:
    bool writeWhole(const QByteArray& line);

    QFile file_;
    QString error_;
};
