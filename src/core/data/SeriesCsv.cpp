/*
 * Builds CSV bytes for a time series: titleLine and rowLine each produce one line ending in
 * SpectrumFile's platform line end, and text joins them for a whole series. write hands that text
 * to a WholeLinesFile in replacement mode. Numbers go through SpectrumFile::formatNumber into a
 * stack buffer.
 */
#include "data/SeriesCsv.h"

#include "data/SpectrumFile.h"
#include "data/WholeLinesFile.h"

namespace {

// A name is quoted only when it needs it: ab"c becomes "ab""c", while a plain name stays bare.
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
    // The buffer has the size SpectrumFile uses for its own formatNumber buffers.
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
    // This is only a size hint: about 32 bytes for the elapsed time and timestamp, and 24 per
    // value.
    line.reserve(32 + 24 * values.size());
    appendNumber(line, elapsed);
    line += ',';
    // A fixed pattern with no zone, made only of digits and separators, so Latin-1 loses nothing.
    line += time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toLatin1();
    for (const std::optional<double>& value : values) {
        line += ',';
        // An absent value leaves an empty cell: values {2.5, none} end the line with ",2.5,".
        if (value)
            appendNumber(line, *value);
    }
    return line + SpectrumFile::lineEnd();
}

QByteArray SeriesCsv::text(const TimeSeries& series) {
    QByteArray text = titleLine(series.columns());
    // One vector is reused for every row, and each of its cells is overwritten per row.
    QVector<std::optional<double>> values(series.columns().size());
    for (int row = 0; row < series.size(); ++row) {
        for (int c = 0; c < values.size(); ++c)
            values[c] = series.value(c, row);
        text += rowLine(series.elapsed(row), series.time(row), values);
    }
    return text;
}

QString SeriesCsv::write(const QString& path, const TimeSeries& series) {
    WholeLinesFile file;
    // The steps short-circuit, so the first failure stops the rest and error() gives its reason.
    // replace comes before close so the written file takes its name.
    if (!file.open(path, WholeLinesFile::Mode::Replacement) || !file.append(text(series)) ||
        !file.replace() || !file.close())
        return file.error();
    return {};
}
