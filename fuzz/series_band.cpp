// The band specification text ("546.1:2", "peak:435.8:5") on arbitrary bytes, and the bands it
// gives evaluated over a spectrum made from the rest of the bytes: nothing may crash, an accepted
// band is one that can be evaluated, and every value it gives is a finite number.

#include "FuzzCheck.h"
#include "numeric/NumberText.h"
#include "numeric/SeriesBand.h"

#include <QString>
#include <QVector>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

namespace {

QString number(double value) {
    return QString::fromStdString(NumberText::formatDouble(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The text runs up to the first zero byte; the bytes after it are the spectrum.
    const auto* text_end = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t text_size = text_end ? std::size_t(text_end - data) : size;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(text_size));

    QVector<SeriesBand> bands;
    for (const bool integral : {false, true}) {
        const std::optional<SeriesBand> band = SeriesBand::parse(text, integral);
        if (!band)
            continue;
        check(band->kind == SeriesBand::Kind::Window || band->kind == SeriesBand::Kind::Peak);
        check(std::isfinite(band->centre) && std::isfinite(band->half_width));
        check(band->half_width > 0.0);
        check(!band->label().isEmpty());
        check(band->columns().size() == band->columnCount());
        // The same band written out as text reads back as itself.
        const QString again =
            (band->kind == SeriesBand::Kind::Peak ? QStringLiteral("peak:") : QString()) +
            number(band->centre) + QLatin1Char(':') + number(band->half_width);
        const std::optional<SeriesBand> back = SeriesBand::parse(again, integral);
        check(back.has_value());
        check(back->kind == band->kind && back->centre == band->centre &&
              back->half_width == band->half_width && back->integral == band->integral);
        bands << *band;
    }
    if (bands.isEmpty())
        return 0;
    // A ratio of the first band to the last, and of the ratio to itself.
    bands << SeriesBand::ratio(0, int(bands.size()) - 1);
    bands << SeriesBand::ratio(int(bands.size()) - 1, int(bands.size()) - 1);

    QVector<double> wavelengths;
    QVector<double> values;
    const std::size_t rest = text_end ? size - text_size - 1 : 0;
    const std::uint8_t* pair = text_end ? text_end + 1 : data + size;
    for (std::size_t i = 0; i + 2 * sizeof(double) <= rest && wavelengths.size() < 4096;
         i += 2 * sizeof(double)) {
        double wavelength;
        double value;
        std::memcpy(&wavelength, pair + i, sizeof wavelength);
        std::memcpy(&value, pair + i + sizeof wavelength, sizeof value);
        wavelengths << wavelength;
        values << value;
    }
    const QVector<std::optional<double>> columns = SeriesBand::evaluate(bands, wavelengths, values);
    check(columns.size() == SeriesBand::columns(bands).size());
    for (const std::optional<double>& value : columns)
        check(!value || std::isfinite(*value));
    return 0;
}
