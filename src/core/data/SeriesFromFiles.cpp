#include "data/SeriesFromFiles.h"

#include "data/Spectrum.h"
#include "data/SpectrumFile.h"

#include <QDir>

#include <algorithm>

SeriesFromFiles::Result SeriesFromFiles::build(const QStringList& paths,
                                               const QVector<SeriesBand>& bands) {
    struct Row {
        QDateTime time;
        QVector<std::optional<double>> values;
    };
    Result result;
    QVector<Row> rows;
    for (const QString& path : paths) {
        const QString shown = QDir::toNativeSeparators(path);
        const SpectrumFile::ReadResult file = SpectrumFile::read(path);
        if (!file.ok()) {
            result.failures << file.message;
            continue;
        }
        const SpectrumFileRecord& record = *file.record;
        const auto time = Spectrum::timestampFromText(record.metadata.value("Timestamp"));
        if (!time) {
            result.failures << QStringLiteral("%1: no readable Timestamp").arg(shown);
            continue;
        }
        rows.append({*time, SeriesBand::evaluate(bands, record.Wavelength, record.Intensity)});
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.time < b.time; });
    result.series.reset(SeriesBand::columns(bands));
    for (const Row& row : rows)
        result.series.append(double(rows.first().time.msecsTo(row.time)) / 1000.0, row.time,
                             row.values);
    return result;
}
