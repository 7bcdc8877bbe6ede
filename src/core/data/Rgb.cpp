#include "Rgb.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace {

constexpr double ONE_THIRD = 1.0 / 3.0;
constexpr double ONE_SIXTH = 1.0 / 6.0;
constexpr double TWO_THIRD = 2.0 / 3.0;

// The hue taken modulo 1 the way a floored remainder does it: the result has the sign of the
// divisor, so a slightly negative hue wraps round to just below 1.
double wrapHue(double hue) {
    double wrapped = std::fmod(hue, 1.0);
    if (wrapped != 0.0 && wrapped < 0.0)
        wrapped += 1.0;
    return wrapped;
}

double channel(double m1, double m2, double hue) {
    hue = wrapHue(hue);
    if (hue < ONE_SIXTH)
        return m1 + (m2 - m1) * hue * 6.0;
    if (hue < 0.5)
        return m2;
    if (hue < TWO_THIRD)
        return m1 + (m2 - m1) * (TWO_THIRD - hue) * 6.0;
    return m1;
}

// A channel of 0 to 1 times 256, cut to a whole number. A full channel (1.0, from a fully
// saturated or white colour) would give 256; it is held at 255 so that every colour stays a
// valid colour text that reads back.
int scaled(double value) {
    const int channel = static_cast<int>(value * 256.0);
    return channel < 0 ? 0 : (channel > 255 ? 255 : channel);
}

} // namespace

QString Rgb::text() const {
    return QStringLiteral("(%1, %2, %3)").arg(red).arg(green).arg(blue);
}

std::optional<Rgb> Rgb::fromText(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*\(\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    int values[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        const int value = match.captured(i + 1).toInt(&ok);
        if (!ok || value < 0 || value > 255)
            return std::nullopt;
        values[i] = value;
    }
    return Rgb{values[0], values[1], values[2]};
}

Rgb Rgb::random_colour() {
    return random_colour(*QRandomGenerator::global());
}

Rgb Rgb::random_colour(QRandomGenerator& generator) {
    const double h = generator.generateDouble();
    const double u1 = generator.generateDouble();
    const double u2 = generator.generateDouble();
    const double s = 0.65 + u1 / 3.5;
    const double l = 0.4 + u2 / 10.0;
    return fromHls(h, l, s);
}

Rgb Rgb::fromHls(double h, double l, double s) {
    if (s == 0.0)
        return Rgb{scaled(l), scaled(l), scaled(l)};
    const double m2 = l <= 0.5 ? l * (1.0 + s) : l + s - l * s;
    const double m1 = 2.0 * l - m2;
    return Rgb{scaled(channel(m1, m2, h + ONE_THIRD)), scaled(channel(m1, m2, h)),
               scaled(channel(m1, m2, h - ONE_THIRD))};
}
