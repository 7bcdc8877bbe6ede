#pragma once

#include <qwt_plot_curve.h>

// A plot curve drawn with a orange pen (228, 142, 62) of width 2.
class OrangeCurve : public QwtPlotCurve {
public:
    explicit OrangeCurve(const QString& title = {});
};
