#include "data/SeriesCsv.h"

#include "data/SpectrumFile.h"

#include <QDir>
#include <QSaveFile>

namespace {

QByteArray field(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace('"', "\"\"");
        bytes = '"' + bytes + '"';
    }
    return bytes;
}

void appendNumber(QByteArray& line, double value) {
    char digits[SpectrumFile::MAX_NUMBER_CHARS];
    const char* end = SpectrumFile::formatNumber(digits, value);
    line.append(digits, int(end - digits));
}

} // namespace

QByteArray SeriesCsv::titleLine(const QStringList& columns) {
    QByteArray line = "Elapsed (s),Timestamp";
    for (const QString& column : columns)
        line += ',' + field(column);
    return line + SpectrumFile::lineEnd();
}

QByteArray SeriesCsv::rowLine(double elapsed, const QDateTime& time,
                              const QVector<std::optional<double>>& values) {
    QByteArray line;
    line.reserve(32 + 24 * values.size());
    appendNumber(line, elapsed);
    line += ',';
    line += time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    for (const std::optional<double>& value : values) {
        line += ',';
        if (value)
            appendNumber(line, *value);
    }
    return line + SpectrumFile::lineEnd();
}

QByteArray SeriesCsv::text(const TimeSeries& series) {
    QByteArray text = titleLine(series.columns());
    QVector<std::optional<double>> values(series.columns().size());
    for (int row = 0; row < series.size(); ++row) {
        for (int c = 0; c < values.size(); ++c)
            values[c] = series.value(c, row);
        text += rowLine(series.elapsed(row), series.time(row), values);
    }
    return text;
}

QString SeriesCsv::write(const QString& path, const TimeSeries& series) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    const QByteArray bytes = text(series);
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(path), file.errorString());
    return {};
}
