#pragma once

#include <qwt_plot_marker.h>

// A text label on the plot whose left edge sits at its point. It either hangs below the point or
// stands on it; one that would stand out of the top of the plot area hangs below instead, so it
// is never cut off. The text lies on a backing of the given background colour, so a curve passing
// behind it never makes it unreadable. The auto-range ignores it.
class PlotLabel : public QwtPlotMarker {
public:
    enum class Place { Below, Above };

    PlotLabel(const QString& text, const QColor& colour, const QColor& background, Place place);

protected:
    void drawLabel(QPainter* painter, const QRectF& canvasRect, const QPointF& pos) const override;

private:
    Place place_;
};
