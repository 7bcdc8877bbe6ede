// The spectrum file reader on arbitrary bytes: it must not crash, hang or allocate beyond its
// bounds, and whatever it accepts must be a spectrum that writes out and reads back the same.

#include "FuzzCheck.h"
#include "data/LoadedSpectrum.h"
#include "data/SpectrumFile.h"
#include "numeric/NumberText.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

// The writer's own number formatting gives exactly NumberText's text.
void checkNumberText(double value) {
    char buffer[SpectrumFile::MAX_NUMBER_CHARS];
    const char* end = SpectrumFile::formatNumber(buffer, value);
    check(std::string(static_cast<const char*>(buffer), end) == NumberText::formatDouble(value));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size >= sizeof(double)) {
        double value;
        std::memcpy(&value, data, sizeof value);
        checkNumberText(value);
        // The same value cut to a few decimals, as measured values mostly are.
        if (std::isfinite(value) && std::fabs(value) < 1e12) {
            checkNumberText(std::round(value * 1e6) / 1e6);
            checkNumberText(std::round(value * 100.0) / 100.0);
        }
    }
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const SpectrumFile::ReadResult result = SpectrumFile::parse(bytes, QStringLiteral("fuzz.csv"));
    if (!result.ok()) {
        check(result.error == SpectrumFile::ErrorKind::InvalidContent);
        check(!result.reason.isEmpty());
        return 0;
    }
    const SpectrumFileRecord& record = *result.record;
    const int points = record.Intensity.size();
    check(points > 0);
    check(record.Wavelength.size() == points && record.bg_data.size() == points &&
          record.ref_data.size() == points);
    check(!record.smoothed || record.smoothed->size() == points);
    check(LoadedSpectrum::problem(record).isEmpty());

    // What was read is a spectrum; written again and read back it keeps every value and every
    // metadata field, and its metadata line is the one read, byte for byte.
    const LoadedSpectrum spectrum(0, QString(), record);
    QString problem;
    const auto contents = SpectrumFile::fileContents(spectrum, &problem);
    check(contents.has_value());
    const SpectrumFile::ReadResult again = SpectrumFile::parse(*contents, QStringLiteral("again"));
    check(again.ok());
    const SpectrumFileRecord& back = *again.record;
    check(sameValues(back.Wavelength, record.Wavelength));
    check(sameValues(back.Intensity, record.Intensity));
    check(sameValues(back.bg_data, record.bg_data));
    check(sameValues(back.ref_data, record.ref_data));
    // Absent smoothed data is written as zeros.
    check(back.smoothed.has_value());
    check(record.smoothed ? sameValues(*back.smoothed, *record.smoothed)
                          : sameValues(*back.smoothed, QVector<double>(points, 0.0)));
    check(back.metadata == record.metadata);
    const int firstLine = bytes.indexOf('\n') + 1;
    check(firstLine > 0 && contents->startsWith(bytes.left(firstLine)));
    const LoadedSpectrum reread(0, QString(), back);
    check(reread.colour() == spectrum.colour());
    return 0;
}
