/*
 * Sets the blue pen once, at construction; a later setPen replaces it.
 */
#include "widgets/BlueCurve.h"

#include <QPen>

BlueCurve::BlueCurve(const QString& title)
    : QwtPlotCurve(title) {
    setPen(QPen(QColor(57, 73, 156), 2.0));
}
