// Every finite double written as text must read back as exactly the same double, and the text
// must follow the writer's form (".0" on whole values in plain form, two-digit exponents).
#include "numeric/NumberText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < sizeof(double))
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const std::string text = NumberText::formatDouble(value);
    const auto back = NumberText::parseDouble(text);
    if (!back)
        std::abort();
    if (std::isnan(value)) {
        if (!std::isnan(*back))
            std::abort();
        return 0;
    }
    if (*back != value || std::signbit(*back) != std::signbit(value))
        std::abort();
    if (std::isfinite(value)) {
        const bool exponent = text.find('e') != std::string::npos;
        if (!exponent && text.find('.') == std::string::npos)
            std::abort();
        if (exponent && text.size() - text.find('e') < 4) // "e+dd" at least
            std::abort();
    }
    // The reader must also survive the rest of the input as text.
    static_cast<void>(
        NumberText::parseDouble(std::string_view(reinterpret_cast<const char*>(data), size)));
    return 0;
}
