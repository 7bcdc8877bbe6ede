// The readers of the device's one-line answers on arbitrary bytes: none may crash, hang or
// allocate beyond its bound, and what they accept must be what they promise.

#include "FuzzCheck.h"
#include "protocol/DeviceAnswers.h"

#include <QByteArray>
#include <QString>

#include <cmath>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks how many wavelengths the answer should hold.
    const int expected = data[0] * 16;
    const QByteArray line(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));

    if (DeviceAnswers::parsePixel(line))
        check(line.contains(':'));

    const QString text = QString::fromUtf8(line);
    const auto number = DeviceAnswers::parseTrailingNumber(text);
    if (number)
        check(std::isfinite(*number));
    const auto itime = DeviceAnswers::parseItime(text);
    if (itime) {
        check(number.has_value());
        check(static_cast<double>(*itime) == std::trunc(*number));
    }
    const auto sensitivity = DeviceAnswers::parseSensitivity(line);
    check(sensitivity.has_value() == number.has_value());

    if (const auto wavelengths = DeviceAnswers::parseWavelengths(line, expected)) {
        check(!wavelengths->isEmpty());
        check(wavelengths->size() <= expected + 1);
        for (const double value : *wavelengths)
            check(std::isfinite(value));
    }
    return 0;
}
