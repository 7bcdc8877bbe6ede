#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

// Decimal text of floating-point numbers: the shortest text that reads back as the same double.
// Whole values end in ".0" ("100000.0"); magnitudes below 1e-4 or from 1e16 up take the exponent
// form with a lower-case "e", a sign and at least two exponent digits ("5e-05", "1e+16").
// Non-finite values read "inf", "-inf" and "nan". Device commands, spectrum files and status
// messages all write numbers this way.
namespace NumberText {

std::string formatDouble(double value);
QString format(double value);

// Reads a whole text as a double (leading and trailing blanks allowed); the forms formatDouble
// writes, plain integers, and "inf"/"nan" in any case. No value when the text is not a number.
std::optional<double> parseDouble(std::string_view text);
std::optional<double> parseDouble(const QString& text);

} // namespace NumberText
