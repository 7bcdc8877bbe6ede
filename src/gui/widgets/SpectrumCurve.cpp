#include "widgets/SpectrumCurve.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <qwt_clipper.h>
#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>

namespace {

bool isFinite(const QPointF& sample) {
    return std::isfinite(sample.x()) && std::isfinite(sample.y());
}

} // namespace

SpectrumCurve::SpectrumCurve(const QString& title)
    : QwtPlotCurve(title) {}

QRectF SpectrumCurve::boundingRect() const {
    return finite_bounds_;
}

void SpectrumCurve::dataChanged() {
    double left = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    double top = 0.0;
    bool any = false;
    const size_t count = dataSize();
    for (size_t i = 0; i < count; ++i) {
        const QPointF point = sample(static_cast<int>(i));
        if (!isFinite(point))
            continue;
        if (!any) {
            left = right = point.x();
            bottom = top = point.y();
            any = true;
            continue;
        }
        left = std::min(left, point.x());
        right = std::max(right, point.x());
        bottom = std::min(bottom, point.y());
        top = std::max(top, point.y());
    }
    finite_bounds_ =
        any ? QRectF(left, bottom, right - left, top - bottom) : QRectF(1.0, 1.0, -2.0, -2.0);
    QwtPlotCurve::dataChanged();
}

void SpectrumCurve::drawCurve(QPainter* painter, int style, const QwtScaleMap& xMap,
                              const QwtScaleMap& yMap, const QRectF& canvasRect, int from,
                              int to) const {
    if (style != Lines) {
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, from, to);
        return;
    }
    // Without antialiasing a pen under 1.5 pixels covers the pixels of a 1-pixel line; the
    // 1-pixel line takes the raster engine's fast path instead of stroking an outline.
    if (!testRenderHint(RenderAntialiased)) {
        QPen pen = painter->pen();
        if (pen.widthF() > 1.0 && pen.widthF() < 1.5) {
            pen.setWidth(1);
            painter->setPen(pen);
        }
    }
    // Each run of finite samples is a curve of its own, filled by itself.
    int run_start = -1;
    for (int i = from; i <= to; ++i) {
        const bool finite = isFinite(sample(i));
        if (finite && run_start < 0)
            run_start = i;
        if (!finite && run_start >= 0) {
            QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, run_start, i - 1);
            run_start = -1;
        }
    }
    if (run_start >= 0)
        QwtPlotCurve::drawCurve(painter, style, xMap, yMap, canvasRect, run_start, to);
}

void SpectrumCurve::fillCurve(QPainter* painter, const QwtScaleMap& xMap, const QwtScaleMap& yMap,
                              const QRectF& canvasRect, QPolygonF& polygon) const {
    const QBrush& fill = brush();
    const QGradient* gradient = fill.gradient();
    if (!gradient || gradient->type() != QGradient::LinearGradient ||
        gradient->coordinateMode() != QGradient::LogicalMode) {
        QwtPlotCurve::fillCurve(painter, xMap, yMap, canvasRect, polygon);
        return;
    }
    if (polygon.size() <= 2)
        return;
    closePolyline(painter, xMap, yMap, polygon);
    if (polygon.count() <= 2)
        return;

    // The gradient's ends are wavelengths: place them on the canvas as the axis now maps them.
    const auto* linear = static_cast<const QLinearGradient*>(gradient);
    QLinearGradient mapped(xMap.transform(linear->start().x()), 0.0,
                           xMap.transform(linear->finalStop().x()), 0.0);
    mapped.setStops(linear->stops());
    mapped.setSpread(linear->spread());

    if (testPaintAttribute(ClipPolygons)) {
        const qreal margin = 1.0;
        polygon = QwtClipper::clipPolygonF(canvasRect.adjusted(-margin, -margin, margin, margin),
                                           polygon, true);
    }
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(QBrush(mapped));
    painter->drawPolygon(polygon);
    painter->restore();
}
