#pragma once

#include <QString>

#include <optional>

class QRandomGenerator;

// A curve and list-entry colour: red, green and blue, each 0 to 255. Core code never needs
// QColor; the user interface converts at its edge.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;

    friend bool operator==(const Rgb& a, const Rgb& b) {
        return a.red == b.red && a.green == b.green && a.blue == b.blue;
    }
    friend bool operator!=(const Rgb& a, const Rgb& b) { return !(a == b); }

    // "(12, 200, 45)".
    QString text() const;
    // Reads "(12, 200, 45)" (blanks optional); no value unless it is exactly three integers
    // in parentheses, each 0 to 255.
    static std::optional<Rgb> fromText(const QString& text);

    // A fresh curve colour: hue h, then u1 for the saturation 0.65 + u1 / 3.5, then u2 for the
    // lightness 0.4 + u2 / 10, all drawn uniformly from [0, 1) in that order; HLS to RGB, each
    // channel times 256 cut to a whole number. Every channel lies between 6 and 247.
    static Rgb random_colour();
    static Rgb random_colour(QRandomGenerator& generator);
    // The standard HLS-to-RGB conversion scaled as above; h, l and s in [0, 1].
    static Rgb fromHls(double h, double l, double s);
};
