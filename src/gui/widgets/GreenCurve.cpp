/*
 * Sets the green pen once, at construction; a later setPen replaces it.
 */
#include "widgets/GreenCurve.h"

#include <QPen>

GreenCurve::GreenCurve(const QString& title)
    : QwtPlotCurve(title) {
    setPen(QPen(QColor(0, 150, 67), 2.0));
}
