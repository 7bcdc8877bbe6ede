#include "data/SeriesFromFiles.h"

#include "data/Spectrum.h"
#include "data/SpectrumFile.h"

#include <QDir>
#include <QFileInfo>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace {

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Compares two runs of digits as the numbers they write, however long: without leading zeros,
// the longer is the larger, and runs of one length compare digit by digit.
int compareNumbers(QStringView a, QStringView b) {
    const auto significant = [](QStringView digits) {
        int zeros = 0;
        while (zeros + 1 < digits.size() && digits.at(zeros) == QLatin1Char('0'))
            ++zeros;
        return digits.mid(zeros);
    };
    a = significant(a);
    b = significant(b);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// The end of the run of digits that starts at `from`.
int digitsEnd(const QString& text, int from) {
    while (from < text.size() && isDigit(text.at(from)))
        ++from;
    return from;
}

// Natural order: runs of digits compare as numbers ("Spectrum 8" before "Spectrum 10"), every
// other character by its code; a text that is the start of another comes first.
int naturalCompare(const QString& a, const QString& b) {
    int i = 0;
    int j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a.at(i)) && isDigit(b.at(j))) {
            const int iEnd = digitsEnd(a, i);
            const int jEnd = digitsEnd(b, j);
            const int order =
                compareNumbers(QStringView(a).mid(i, iEnd - i), QStringView(b).mid(j, jEnd - j));
            if (order != 0)
                return order;
            i = iEnd;
            j = jEnd;
        } else {
            if (a.at(i) != b.at(j))
                return a.at(i) < b.at(j) ? -1 : 1;
            ++i;
            ++j;
        }
    }
    const int left = a.size() - i;
    const int right = b.size() - j;
    return left == right ? 0 : (left < right ? -1 : 1);
}

// The last run of digits in a spectrum's name ("Spectrum 12" gives "12"); no value without one.
std::optional<QString> lastNumber(const QString& name) {
    int end = name.size();
    while (end > 0 && !isDigit(name.at(end - 1)))
        --end;
    if (end == 0)
        return std::nullopt;
    int start = end;
    while (start > 0 && isDigit(name.at(start - 1)))
        --start;
    return name.mid(start, end - start);
}

} // namespace

SeriesFromFiles::Result SeriesFromFiles::build(const QStringList& paths,
                                               const QVector<SeriesBand>& bands) {
    struct Row {
        QDateTime time;
        std::optional<QString> number;
        // The file's name without its extension: "x" comes before its copy "x (2)".
        QString fileName;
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
        rows.append({*time, lastNumber(record.metadata.value("Name")),
                     QFileInfo(path).completeBaseName(),
                     SeriesBand::evaluate(bands, record.Wavelength, record.Intensity)});
    }
    // The files keep the time to the second only: spectra of one second follow the number in
    // their names, those without a number come after those with one, and the file name breaks
    // what ties remain.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.time != b.time)
            return a.time < b.time;
        if (a.number.has_value() != b.number.has_value())
            return a.number.has_value();
        if (a.number) {
            if (const int order = compareNumbers(*a.number, *b.number); order != 0)
                return order < 0;
        }
        return naturalCompare(a.fileName, b.fileName) < 0;
    });
    result.series.reset(SeriesBand::columns(bands));
    for (const Row& row : rows)
        result.series.append(double(rows.first().time.msecsTo(row.time)) / 1000.0, row.time,
                             row.values);
    return result;
}
