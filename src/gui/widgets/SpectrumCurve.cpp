#include "widgets/SpectrumCurve.h"

#include "numeric/VisibleSpectrum.h"
#include "widgets/RgbColour.h"

#include <QBrush>
#include <QLinearGradient>
#include <QPainter>
#include <QPen>
#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_point_data.h>
#include <qwt_scale_map.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

bool isFinite(const QPointF& sample) {
    return std::isfinite(sample.x()) && std::isfinite(sample.y());
}

// Rasterises a 1-pixel line without antialiasing as one vertical run of pixels per pixel column:
// the rows the line passes through while it crosses that column. Several thousand samples over a
// few hundred columns then cost a few hundred solid rectangles, which the raster engine fills
// straight into memory, instead of thousands of short strokes blended pixel by pixel. Segments
// longer than one column (a zoomed-in view, with few samples) are left to the painter.
class ColumnRuns {
public:
    // Columns and rows in device pixels; only those inside `clip` are coloured.
    explicit ColumnRuns(const QRectF& clip)
        : first_column_(static_cast<int>(std::floor(clip.left())))
        , top_(static_cast<int>(std::floor(clip.top())))
        , bottom_(static_cast<int>(std::ceil(clip.bottom())))
        , low_(static_cast<size_t>(std::ceil(clip.right()) - first_column_ + 1), EMPTY)
        , high_(low_.size(), EMPTY) {}

    // Continues the line to a point in pixel coordinates.
    void lineTo(double x, double y) {
        const int column = toPixel(x);
        const int row = toPixel(y);
        if (!has_point_) {
            has_point_ = true;
            cover(column, row, row);
        } else {
            // A line turning back over columns it already coloured is drawn in two passes, so
            // the runs of the two passes are not joined into one.
            if ((column < column_ && heading_right_) || (column > column_ && !heading_right_)) {
                flushInto();
                heading_right_ = !heading_right_;
            }
            segment(column_, row_, column, row);
        }
        column_ = column;
        row_ = row;
    }

    // Ends the line; the next point starts a new one.
    void breakLine() { has_point_ = false; }

    // Every coloured run as a rectangle, and the segments left to the painter.
    const std::vector<QRect>& rectangles() {
        flushInto();
        return rects_;
    }
    const std::vector<QLine>& lines() const { return lines_; }

private:
    static constexpr int EMPTY = std::numeric_limits<int>::min();

    // Nearest whole pixel. Positions far off the canvas are first pulled in to a distance where
    // the arithmetic stays exact; that moves a line's visible part by far less than a pixel.
    static int toPixel(double position) {
        constexpr double FAR = 1.0e7;
        const double bounded = std::min(std::max(position, -FAR), FAR) + 0.5;
        const int truncated = static_cast<int>(bounded);
        return static_cast<double>(truncated) > bounded ? truncated - 1 : truncated;
    }

    // The rows a segment between two pixels passes through, column by column.
    void segment(int c0, int r0, int c1, int r1) {
        if (c0 == c1) {
            cover(c0, std::min(r0, r1), std::max(r0, r1));
            return;
        }
        if (c1 < c0) {
            std::swap(c0, c1);
            std::swap(r0, r1);
        }
        if (c1 - c0 == 1) {
            // Neighbouring columns share the rise: the first takes its nearer half, the second
            // the rest, so the two runs meet corner to corner.
            const int rise = r1 - r0;
            const int first_part = rise / 2;
            const int second_part = rise == 0 ? 0 : rise - first_part - (rise > 0 ? 1 : -1);
            cover(c0, std::min(r0, r0 + first_part), std::max(r0, r0 + first_part));
            cover(c1, std::min(r1, r1 - second_part), std::max(r1, r1 - second_part));
            return;
        }
        // A longer segment (the view is zoomed in) is left to the painter's own line drawing,
        // unless it lies wholly beyond one side of the canvas.
        const int last_column = first_column_ + static_cast<int>(low_.size()) - 1;
        if (c1 < first_column_ || c0 > last_column || std::max(r0, r1) < top_ ||
            std::min(r0, r1) > bottom_)
            return;
        lines_.emplace_back(c0, r0, c1, r1);
    }

    void cover(int column, int low, int high) {
        const int index = column - first_column_;
        if (index < 0 || index >= static_cast<int>(low_.size()) || high < top_ || low > bottom_)
            return;
        low = std::max(low, top_);
        high = std::min(high, bottom_);
        const size_t at = static_cast<size_t>(index);
        if (low_[at] == EMPTY) {
            low_[at] = low;
            high_[at] = high;
            touched_.push_back(at);
        } else {
            low_[at] = std::min(low_[at], low);
            high_[at] = std::max(high_[at], high);
        }
    }

    void flushInto() {
        for (const size_t index : touched_) {
            rects_.emplace_back(first_column_ + static_cast<int>(index), low_[index], 1,
                                high_[index] - low_[index] + 1);
            low_[index] = high_[index] = EMPTY;
        }
        touched_.clear();
    }

    const int first_column_;
    const int top_;
    const int bottom_;
    std::vector<int> low_;
    std::vector<int> high_;
    std::vector<size_t> touched_;
    std::vector<QRect> rects_;
    std::vector<QLine> lines_;
    bool has_point_ = false;
    bool heading_right_ = true;
    int column_ = 0;
    int row_ = 0;
};

} // namespace

SpectrumCurve::SpectrumCurve(const QString& title)
    : QwtPlotCurve(title) {}

QRectF SpectrumCurve::boundingRect() const {
    return finite_bounds_;
}

QBrush SpectrumCurve::visibleBand() {
    QLinearGradient gradient(VisibleSpectrum::BAND_START, 0.0, VisibleSpectrum::BAND_END, 0.0);
    gradient.setCoordinateMode(QGradient::LogicalMode);
    gradient.setSpread(QGradient::PadSpread);
    for (const VisibleSpectrum::ColourStop& stop : VisibleSpectrum::get_cmap().stops)
        gradient.setColorAt(stop.position, toQColor(stop.colour));
    return QBrush(gradient);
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
    if (canDrawThinLines(painter, xMap, yMap)) {
        // The fill first, drawn the usual way without its line; then the line the fast way.
        if (brush().style() != Qt::NoBrush) {
            painter->save();
            painter->setPen(Qt::NoPen);
            drawFiniteRuns(painter, style, xMap, yMap, canvasRect, from, to);
            painter->restore();
        }
        drawThinLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }
    drawFiniteRuns(painter, style, xMap, yMap, canvasRect, from, to);
}

void SpectrumCurve::drawFiniteRuns(QPainter* painter, int style, const QwtScaleMap& xMap,
                                   const QwtScaleMap& yMap, const QRectF& canvasRect, int from,
                                   int to) const {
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

bool SpectrumCurve::canDrawThinLines(QPainter* painter, const QwtScaleMap& xMap,
                                     const QwtScaleMap& yMap) const {
    // Only a plain 1-pixel line on whole pixels, over arrays it can read directly.
    const QPen& pen = painter->pen();
    return pen.style() != Qt::NoPen && pen.widthF() <= 1.0 && !testCurveAttribute(Fitted) &&
           !testRenderHint(RenderAntialiased) && !painter->testRenderHint(QPainter::Antialiasing) &&
           QwtPainter::roundingAlignment(painter) &&
           painter->transform().type() <= QTransform::TxTranslate && !xMap.transformation() &&
           !yMap.transformation() && dynamic_cast<const QwtPointArrayData*>(data());
}

void SpectrumCurve::drawThinLines(QPainter* painter, const QwtScaleMap& xMap,
                                  const QwtScaleMap& yMap, const QRectF& canvasRect, int from,
                                  int to) const {
    const QPen pen = painter->pen();
    const auto* arrays = static_cast<const QwtPointArrayData*>(data());
    const double* xs = arrays->xData().constData();
    const double* ys = arrays->yData().constData();

    ColumnRuns runs(canvasRect.adjusted(-1.0, -1.0, 1.0, 1.0));
    for (int i = from; i <= to; ++i) {
        const double x = xs[i];
        const double y = ys[i];
        if (!std::isfinite(x) || !std::isfinite(y)) {
            runs.breakLine();
            continue;
        }
        runs.lineTo(xMap.transform(x), yMap.transform(y));
    }
    const std::vector<QRect>& rectangles = runs.rectangles();
    if (!rectangles.empty()) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(pen.color());
        painter->drawRects(rectangles.data(), static_cast<int>(rectangles.size()));
        painter->restore();
    }
    const std::vector<QLine>& lines = runs.lines();
    if (!lines.empty())
        painter->drawLines(lines.data(), static_cast<int>(lines.size()));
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
