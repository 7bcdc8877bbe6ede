#pragma once

#include <qwt_plot_curve.h>

// A plot curve drawn with a green pen (0, 150, 67) of width 2.
class GreenCurve : public QwtPlotCurve {
public:
    explicit GreenCurve(const QString& title = {});
};
