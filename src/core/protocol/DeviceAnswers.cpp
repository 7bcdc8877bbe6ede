/*
 * Turns the device's answer lines into values. Pixel bounds are read digit by digit with their own
 * range checks; integration time and sensitivity go through parseTrailingNumber; wavelength tables
 * are split at commas, with a cap on how many numbers are read. Decimal text is read by
 * NumberText::parseDouble, and a result that is not finite counts as no value.
 */
#include "DeviceAnswers.h"

#include "numeric/NumberText.h"

#include <cmath>
#include <string_view>

namespace DeviceAnswers {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::optional<double> finiteNumber(std::string_view text) {
    const auto value = NumberText::parseDouble(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

} // namespace

std::optional<int> parsePixel(const QByteArray& line) {
    std::string_view text(line.constData(), static_cast<std::size_t>(line.size()));
    // Only these three characters are stripped from the ends, not blanks or carriage returns:
    // "<startpixel:12>\n" becomes "startpixel:12", and the piece read is "12".
    const auto stripped = [](char c) { return c == '<' || c == '>' || c == '\n'; };
    while (!text.empty() && stripped(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && stripped(text.back()))
        text.remove_suffix(1);

    const auto firstColon = text.find(':');
    if (firstColon == std::string_view::npos)
        return std::nullopt;
    std::string_view piece = text.substr(firstColon + 1);
    // Only the text between the first and the second colon is read, so "a:5:7" gives 5.
    const auto secondColon = piece.find(':');
    if (secondColon != std::string_view::npos)
        piece = piece.substr(0, secondColon);
    piece = trimmed(piece);

    bool negative = false;
    if (!piece.empty() && (piece.front() == '+' || piece.front() == '-')) {
        negative = piece.front() == '-';
        piece.remove_prefix(1);
    }
    if (piece.empty())
        return std::nullopt;
    qint64 value = 0;
    for (const char c : piece) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // The bound is one past the largest int, so that "-2147483648" still fits; stopping there
        // also keeps value * 10 far from the 64-bit limit. The sign is applied afterwards, and the
        // check below rejects "+2147483648".
        if (value > 2147483648LL)
            return std::nullopt;
    }
    value = negative ? -value : value;
    if (value > 2147483647LL || value < -2147483648LL)
        return std::nullopt;
    return static_cast<int>(value);
}

std::optional<double> parseTrailingNumber(const QString& answer) {
    const QString text = answer.trimmed();
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    QString piece = colon >= 0 ? text.mid(colon + 1) : text;
    if (piece.isEmpty())
        return std::nullopt;
    // Drops the last character whatever it is: "<itime:100>" leaves "100>", and then "100".
    piece.chop(1);
    const auto value = NumberText::parseDouble(piece);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

std::optional<qint64> parseItime(const QString& answer) {
    const auto value = parseTrailingNumber(answer);
    // Whole microseconds that a 64-bit count holds; anything larger is no integration time.
    if (!value || std::fabs(*value) >= 9.0e18)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(*value));
}

std::optional<double> parseSensitivity(const QByteArray& line) {
    return parseTrailingNumber(QString::fromUtf8(line));
}

std::optional<QVector<double>> parseWavelengths(const QByteArray& line, int maxCount) {
    QVector<double> values;
    std::string_view rest(line.constData(), static_cast<std::size_t>(line.size()));
    // A negative maxCount still reads one number. With maxCount 1, "1.0, 2.0,3" stops at [1.0,
    // 2.0].
    const int limit = maxCount < 0 ? 1 : maxCount + 1;
    while (true) {
        const auto comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        const auto value = finiteNumber(trimmed(piece));
        if (!value)
            return std::nullopt;
        values.append(*value);
        if (comma == std::string_view::npos || values.size() >= limit)
            break;
        rest.remove_prefix(comma + 1);
    }
    return values;
}

} // namespace DeviceAnswers
