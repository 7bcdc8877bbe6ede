#pragma once

#include <QBrush>
#include <QRectF>
#include <qwt_plot_curve.h>

// A spectrum's curve. Lines (and the fill under them) are drawn only between consecutive finite
// samples: a not-a-number or infinite sample leaves a gap instead of a wedge across the plot. The
// bounding rectangle, which drives the plot's auto-scaling, covers the finite samples only.
//
// A brush holding a linear gradient in logical coordinates is read as a gradient in plot (data)
// coordinates along x: its start and final stop are wavelengths, mapped to the canvas at every
// draw, so the colours stay at their wavelengths under zoom and pan.
class SpectrumCurve : public QwtPlotCurve {
public:
    explicit SpectrumCurve(const QString& title = {});

    QRectF boundingRect() const override;
    // False when the curve holds no sample with a finite x and y.
    bool hasFiniteSamples() const { return finite_bounds_.isValid(); }

    // The visible-spectrum colour band as such a brush: the colours of 380 to 750 nm.
    static QBrush visibleBand();

protected:
    void dataChanged() override;
    void drawCurve(QPainter* painter, int style, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                   const QRectF& canvasRect, int from, int to) const override;
    void fillCurve(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                   const QRectF& canvasRect, QPolygonF& polygon) const override;

private:
    // Whether the pen, painter and maps allow drawing the line the fast way.
    bool canDrawThinLines(QPainter* painter, const QwtScaleMap& xMap,
                          const QwtScaleMap& yMap) const;
    // The line drawn the fast way, without fill.
    void drawThinLines(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                       const QRectF& canvasRect, int from, int to) const;
    // Qwt's own drawing, run by run of finite samples.
    void drawFiniteRuns(QPainter* painter, int style, const QwtScaleMap& xMap,
                        const QwtScaleMap& yMap, const QRectF& canvasRect, int from, int to) const;

    // Width and height below zero: no finite sample.
    QRectF finite_bounds_{1.0, 1.0, -2.0, -2.0};
};
