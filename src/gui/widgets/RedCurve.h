#pragma once

#include <qwt_plot_curve.h>

// A plot curve drawn with a red pen (172, 27, 44) of width 2.
class RedCurve : public QwtPlotCurve {
public:
    explicit RedCurve(const QString& title = {});
};
