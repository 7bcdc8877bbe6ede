// The series CSV on arbitrary column names and values: every line it writes is whole (one line
// end, at its end), a CSV reader finds exactly the columns and names that were given, and every
// number reads back as the same double.

#include "FuzzCheck.h"
#include "data/SeriesCsv.h"
#include "data/SpectrumFile.h"
#include "numeric/NumberText.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The fields of one CSV record as spreadsheets and pandas read them: quotes enclose a field,
// a doubled quote inside them is one quote. `bytes` is the record without its line end.
std::optional<QList<QByteArray>> fields(const QByteArray& bytes) {
    QList<QByteArray> result;
    QByteArray current;
    bool quoted = false;
    bool was_quoted = false;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (quoted) {
            if (c == '"' && i + 1 < bytes.size() && bytes[i + 1] == '"') {
                current += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == '"') {
            // A quote opens a field only at its start.
            if (!current.isEmpty() || was_quoted)
                return std::nullopt;
            quoted = was_quoted = true;
        } else if (c == ',') {
            result << current;
            current.clear();
            was_quoted = false;
        } else {
            if (was_quoted)
                return std::nullopt;
            current += c;
        }
    }
    if (quoted)
        return std::nullopt;
    result << current;
    return result;
}

// The same number with the same sign (the file keeps "-0.0").
bool sameSignedValue(double a, double b) {
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

// Splits a whole text at the line ends that are outside quotes.
QList<QByteArray> records(const QByteArray& text, const QByteArray& line_end) {
    QList<QByteArray> result;
    int start = 0;
    bool quoted = false;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (!quoted && text.mid(i, line_end.size()) == line_end) {
            result << text.mid(start, i - start);
            i += line_end.size() - 1;
            start = i + 1;
        }
    }
    check(!quoted);
    check(start == text.size()); // the text ends with a line end
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The first byte says how many columns; then the names (each up to a zero byte); the bytes
    // after the names are the values, eight bytes each, one byte before each saying whether the
    // cell is empty.
    if (size == 0)
        return 0;
    const int count = 1 + data[0] % 8;
    std::size_t at = 1;
    QStringList names;
    for (int c = 0; c < count; ++c) {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(data + at, 0, size - at));
        const std::size_t length = end ? std::size_t(end - (data + at)) : size - at;
        names << QString::fromUtf8(reinterpret_cast<const char*>(data + at), int(length));
        at = std::min(size, at + length + 1);
    }
    QVector<QVector<std::optional<double>>> rows;
    QVector<std::optional<double>> row;
    while (at + 1 + sizeof(double) <= size && rows.size() < 64) {
        const bool empty = data[at] & 1;
        double value;
        std::memcpy(&value, data + at + 1, sizeof value);
        at += 1 + sizeof value;
        row << (empty ? std::nullopt : std::optional<double>(value));
        if (row.size() == count) {
            rows << row;
            row.clear();
        }
    }

    const QByteArray line_end = SpectrumFile::lineEnd();
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(1797000000000);
    QByteArray text = SeriesCsv::titleLine(names);
    for (int r = 0; r < rows.size(); ++r)
        text += SeriesCsv::rowLine(r * 0.125, start.addMSecs(r * 125), rows[r]);

    const QList<QByteArray> lines = records(text, line_end);
    check(lines.size() == rows.size() + 1);
    const auto title = fields(lines[0]);
    check(title.has_value());
    check(title->size() == count + 2);
    for (int c = 0; c < count; ++c)
        check(QString::fromUtf8(title->at(c + 2)) == names[c]);
    for (int r = 0; r < rows.size(); ++r) {
        const auto cells = fields(lines[r + 1]);
        check(cells.has_value());
        check(cells->size() == count + 2);
        check(NumberText::parseDouble(std::string_view(
                  cells->at(0).constData(), std::size_t(cells->at(0).size()))) == r * 0.125);
        for (int c = 0; c < count; ++c) {
            const QByteArray& cell = cells->at(c + 2);
            if (!rows[r][c]) {
                check(cell.isEmpty());
                continue;
            }
            const std::optional<double> back = NumberText::parseDouble(
                std::string_view(cell.constData(), std::size_t(cell.size())));
            check(back.has_value() && sameSignedValue(*back, *rows[r][c]));
        }
    }
    return 0;
}
