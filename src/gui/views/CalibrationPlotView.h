#pragma once

#include "app/RateLimiter.h"

#include <QPoint>
#include <QPointF>
#include <QVector>
#include <QWidget>

#include <memory>

class CalibrationView;
class MainWindow;
class QwtPlotMarker;
class SpectrumCurve;
class WhitePlot;

namespace Ui {
class CalibrationPlotView;
}

// The left-hand side of the calibration tool: the spectrum against pixel number, with a
// cross-hair and a "px: " tip that follow the pointer. A double-click on the plot writes the
// pixel under the pointer into the selected Pixel cell of the calibration table.
class CalibrationPlotView : public QWidget {
    Q_OBJECT

public:
    // The pixel tip sits this far above the pointer and, right of TIP_SHIFT_FROM, this far to
    // its left, so that it stays inside the plot at the right edge.
    static constexpr double TIP_RAISE = 3500.0;
    static constexpr double TIP_SHIFT = 360.0;
    static constexpr double TIP_SHIFT_FROM = 3400.0;
    static constexpr int MAX_POINTER_UPDATES_PER_SECOND = 60;

    CalibrationPlotView(CalibrationView* cal_view, MainWindow* main_window);
    ~CalibrationPlotView() override;

    // Builds the themed plot with its cross-hair and pixel tip and puts it into the layout.
    void addPlotWindow();
    // Draws the values against the pixel numbers 1, 2, ... and fits the view to them once.
    void plotData(const QVector<double>& values);
    // The pointer at a position on the plot's canvas (widget coordinates); ignored outside it.
    void mouseMoved(const QPoint& canvas_position);
    // The pointer at a point in plot coordinates: moves the cross-hair and the tip and decides
    // whether a double-click may pick the pixel.
    void pointerAt(const QPointF& position);
    // The tip's text for a pointer at x.
    static QString tipText(double x);
    // Where the tip is drawn for a pointer at the given point.
    static QPointF tipPosition(const QPointF& pointer);

    WhitePlot* plot_window = nullptr;
    QwtPlotMarker* vLine = nullptr;
    QwtPlotMarker* hLine = nullptr;
    QwtPlotMarker* pixel_tip = nullptr;
    SpectrumCurve* spectrum_curve = nullptr;
    int mouse_x = 0;
    bool double_clickable = false;
    bool is_dark_theme = false;

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Writes the pixel at a canvas position into the selected pixel cell.
    void pickPixel(const QPoint& canvas_position);

    std::unique_ptr<Ui::CalibrationPlotView> ui;
    CalibrationView* const cal_view;
    MainWindow* const main_window;
    QPoint pointer_position;
    RateLimiter pointer_limiter;
};
