/*
 * Sets the pen once at construction: orange, width 2.
 */
#include "widgets/OrangeCurve.h"

#include <QPen>

OrangeCurve::OrangeCurve(const QString& title)
    : QwtPlotCurve(title) {
    setPen(QPen(QColor(228, 142, 62), 2.0));
}
