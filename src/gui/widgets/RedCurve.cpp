/*
 * Sets the pen once at construction: red, width 2.
 */
#include "widgets/RedCurve.h"

#include <QPen>

RedCurve::RedCurve(const QString& title)
    : QwtPlotCurve(title) {
    setPen(QPen(QColor(172, 27, 44), 2.0));
}
