/*
 * Writes doubles from the shortest scientific digits std::to_chars gives, re-laid as plain decimal
 * or exponent text. Reads them back by trimming blanks, handling the sign and the inf and nan
 * words itself, and leaving the digits to std::from_chars, so the text formatDouble writes reads
 * back through parseDouble.
 */
#include "NumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace NumberText {

std::string formatDouble(double value) {
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";

    // Shortest round-trip digits in scientific form: "d[.ddd]e[+-]xx".
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string scientific(buffer, result.ptr);

    const auto ePos = scientific.find('e');
    std::string mantissa = scientific.substr(0, ePos);
    const int exponent = std::atoi(scientific.c_str() + ePos + 1);

    bool negative = false;
    if (!mantissa.empty() && mantissa.front() == '-') {
        negative = true;
        mantissa.erase(0, 1);
    }
    std::string digits;
    digits.reserve(mantissa.size());
    for (char c : mantissa)
        if (c != '.')
            digits.push_back(c);

    std::string out = negative ? "-" : "";
    // 5e-05 arrives as digit 5 and exponent -5, falls in this branch, and gets its exponent padded
    // to two digits.
    if (exponent < -4 || exponent >= 16) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += exponent < 0 ? '-' : '+';
        const int magnitude = std::abs(exponent);
        if (magnitude < 10)
            out += '0';
        out += std::to_string(magnitude);
        return out;
    }

    // For 1234.5 the digits are 12345 with exponent 3, so four go before the point; for 0.00125
    // the exponent is -3, so pointPos is -2 and two zeros follow 0. to give 0.00125.
    const int pointPos = exponent + 1; // digits before the decimal point
    if (pointPos <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-pointPos), '0');
        out += digits;
    } else if (static_cast<std::size_t>(pointPos) >= digits.size()) {
        out += digits;
        out.append(static_cast<std::size_t>(pointPos) - digits.size(), '0');
        out += ".0";
    } else {
        out += digits.substr(0, static_cast<std::size_t>(pointPos));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(pointPos));
    }
    return out;
}

QString format(double value) {
    return QString::fromStdString(formatDouble(value));
}

namespace {

// Folds only ASCII letters, which is all the inf, infinity and nan words need.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace

std::optional<double> parseDouble(std::string_view text) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
    };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;

    bool negative = false;
    std::string_view body = text;
    // The sign is stripped here and applied at the end, so the words and digits below are read
    // unsigned.
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
        // from_chars accepts no leading '+' and no second sign.
        if (body.empty() || body.front() == '+' || body.front() == '-')
            return std::nullopt;
    }
    if (equalsIgnoreCase(body, "inf") || equalsIgnoreCase(body, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (equalsIgnoreCase(body, "nan"))
        return std::nan("");

    double value = 0.0;
    const auto result = std::from_chars(body.data(), body.data() + body.size(), value);
    // Text left unread, as in 1.5x, makes the whole text not a number.
    if (result.ptr != body.data() + body.size())
        return std::nullopt;
    if (result.ec == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, as other readers of these files do.
        const auto ePos = body.find_first_of("eE");
        // With an exponent, a minus after the e marks a value too small to hold; without one, a
        // body starting with 0 or . is a too-small fraction, and anything else is too large.
        const bool underflow = ePos != std::string_view::npos
                                   ? (ePos + 1 < body.size() && body[ePos + 1] == '-')
                                   : body.front() == '0' || body.front() == '.';
        value = underflow ? 0.0 : HUGE_VAL;
    } else if (result.ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

std::optional<double> parseDouble(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return parseDouble(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

} // namespace NumberText
