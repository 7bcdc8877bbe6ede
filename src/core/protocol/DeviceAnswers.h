#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <optional>

// Readers of the device's one-line answers. Each takes the raw line as it came from the port and
// gives no value when the line does not hold what the query asked for; none of them throws,
// whatever the bytes.
namespace DeviceAnswers {

// "<startpixel:N>" / "<endpixel:N>": strips "<", ">" and line feeds from both ends, splits at
// ":" and reads the second piece as a whole number (blanks around it allowed). A carriage return
// before the line feed makes the answer unreadable.
std::optional<int> parsePixel(const QByteArray& line);

// The text after the last ":" of a trimmed answer, without its last character (the ">"), read as
// a floating-point number. "<itime:100000.5>" gives 100000.5. Only finite numbers are accepted.
std::optional<double> parseTrailingNumber(const QString& answer);

// An integration-time answer "<itime:V>" as whole microseconds, V truncated towards zero.
std::optional<qint64> parseItime(const QString& answer);

// A sensitivity answer "<corr@N:F>" (UTF-8): the factor F.
std::optional<double> parseSensitivity(const QByteArray& line);

// A wavelength answer: decimal numbers separated by commas, blanks around them ignored. No value
// when a piece is not a finite number. Reading stops after `maxCount` + 1 numbers, so an answer
// far longer than the table it should fill costs no more than one number too many.
std::optional<QVector<double>> parseWavelengths(const QByteArray& line, int maxCount);

} // namespace DeviceAnswers
