#include "data/SeriesCsvWriter.h"

#include "data/SeriesCsv.h"

#include <QDir>

bool SeriesCsvWriter::open(const QString& path, const QStringList& columns) {
    file_.close();
    file_.setFileName(path);
    // Unbuffered: every line goes to the operating system as it is written.
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file_.errorString());
        return false;
    }
    return writeWhole(SeriesCsv::titleLine(columns));
}

bool SeriesCsvWriter::append(double elapsed, const QDateTime& time,
                             const QVector<std::optional<double>>& values) {
    if (!file_.isOpen()) {
        error_ = QStringLiteral("the series file is not open");
        return false;
    }
    return writeWhole(SeriesCsv::rowLine(elapsed, time, values));
}

bool SeriesCsvWriter::writeWhole(const QByteArray& line) {
    if (file_.write(line) != line.size()) {
        error_ = QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(file_.fileName()),
                                              file_.errorString());
        file_.close();
        return false;
    }
    return true;
}
