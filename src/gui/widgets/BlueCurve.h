#pragma once

#include <qwt_plot_curve.h>

// A plot curve drawn with a blue pen (57, 73, 156) of width 2.
class BlueCurve : public QwtPlotCurve {
public:
    explicit BlueCurve(const QString& title = {});
};
