#pragma once

#include "data/Rgb.h"

#include <QColor>

// A spectrum's colour as the user interface draws it, and back.
inline QColor toQColor(const Rgb& colour) {
    return QColor(colour.red, colour.green, colour.blue);
}

inline Rgb toRgb(const QColor& colour) {
    return Rgb{colour.red(), colour.green(), colour.blue()};
}
