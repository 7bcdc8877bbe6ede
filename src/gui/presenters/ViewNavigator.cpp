/*
 * Turns mouse gestures on a Qwt plot's canvas into changes of its axis scales. An event filter on
 * the canvas tracks one drag at a time (None, Zoom or Pan): a press picks the kind, a move draws
 * the rubber band or pans step by step, and a release ends the drag. Every change goes through
 * setScales, which sets the chosen axes and replots. The data's extent comes from the owner's
 * bounds callback, and paddedBounds adds the margin that viewAll and the autoscale actions use.
 * The context menu's actions call the same slots, or pass straight through to the export and copy
 * signals.
 */
#include "presenters/ViewNavigator.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QRubberBand>
#include <QWheelEvent>
#include <qwt_plot.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_div.h>

#include <algorithm>
#include <cmath>
#include <utility>

ViewNavigator::ViewNavigator(QwtPlot* plot, QObject* parent)
    : QObject(parent)
    , plot_(plot)
    , canvas_(plot->canvas()) {
    QWidget* canvas = canvas_;
    canvas->installEventFilter(this);
    // The default policy makes a right-click reach the filter as a ContextMenu event.
    canvas->setContextMenuPolicy(Qt::DefaultContextMenu);
    band_ = new QRubberBand(QRubberBand::Rectangle, canvas);
    band_->hide();

    menu_ = new QMenu(plot_);
    menu_->setObjectName(QStringLiteral("plot_view_menu"));
    // The functor overload of addAction connects each action's triggered signal to its slot. For
    // Export and Copy Image the target is a signal, so the action simply re-emits it.
    view_all_action = menu_->addAction(QStringLiteral("View All"), this, &ViewNavigator::viewAll);
    autoscale_x_action =
        menu_->addAction(QStringLiteral("Autoscale X"), this, &ViewNavigator::autoscaleX);
    autoscale_y_action =
        menu_->addAction(QStringLiteral("Autoscale Y"), this, &ViewNavigator::autoscaleY);
    menu_->addSeparator();
    export_action =
        menu_->addAction(QStringLiteral("Export…"), this, &ViewNavigator::exportRequested);
    copy_image_action =
        menu_->addAction(QStringLiteral("Copy Image"), this, &ViewNavigator::copyImageRequested);
}

void ViewNavigator::setDataBounds(std::function<QRectF()> bounds) {
    bounds_ = std::move(bounds);
}

// The pixel is mapped with the scales of the last replot, so the same pixel gives a new value
// after each zoom or pan.
QPointF ViewNavigator::toPlot(const QPoint& canvas_position) const {
    return {plot_->invTransform(QwtPlot::xBottom, canvas_position.x()),
            plot_->invTransform(QwtPlot::yLeft, canvas_position.y())};
}

// The returned rectangle uses plot values, so top is the lowest y and bottom the highest. An
// invalid result means "no data", and callers check for it with isValid().
QRectF ViewNavigator::paddedBounds() const {
    if (!bounds_)
        return {};
    QRectF area = bounds_();
    const bool finite = std::isfinite(area.left()) && std::isfinite(area.right()) &&
                        std::isfinite(area.top()) && std::isfinite(area.bottom());
    // A NaN or infinite bound, a negative size, or zero width and height together all count as no
    // data.
    if (!finite || area.width() < 0.0 || area.height() < 0.0 || area.isNull())
        return {};
    // A flat curve or a single point still gets a span to show it in.
    const auto [low, high] = paddedSpan(area.top(), area.bottom());
    // For example, a flat curve at y = 5 over x 400..800 has height 0, and paddedSpan(5, 5) turns
    // it into 4.5..5.5.
    area.setTop(low);
    area.setBottom(high);
    // When every value lies at one x, that axis is widened by 0.5 on either side.
    if (area.width() <= 0.0)
        area.adjust(-0.5, 0.0, 0.5, 0.0);
    return area;
}

// For example, 0..100 gives a margin of 2, so the span is -2..102. A flat line at 1000 gets
// max(20, 0.5) = 20 either side (980..1020), and a flat line at 0 gets 0.5.
std::pair<double, double> ViewNavigator::paddedSpan(double low, double high) {
    const double span = high - low;
    const double margin = span > 0.0 ? span * MARGIN : std::max(std::abs(high) * MARGIN, 0.5);
    return {low - margin, high + margin};
}

// An axis that is not chosen keeps its present scale. Qwt's setAxisScale also turns autoscaling
// off for the axis it sets.
void ViewNavigator::setScales(const QRectF& area, bool x, bool y) {
    if (x)
        plot_->setAxisScale(QwtPlot::xBottom, area.left(), area.right());
    if (y)
        plot_->setAxisScale(QwtPlot::yLeft, area.top(), area.bottom());
    plot_->replot();
}

// Returns whether data existed, and emits nothing, so that fitting done by code is not taken for
// the user's own navigation.
bool ViewNavigator::fitToData() {
    const QRectF area = paddedBounds();
    if (!area.isValid())
        return false;
    setScales(area, true, true);
    return true;
}

void ViewNavigator::viewAll() {
    if (fitToData())
        emit navigated();
}

void ViewNavigator::autoscaleX() {
    const QRectF area = paddedBounds();
    if (!area.isValid())
        return;
    setScales(area, true, false);
    emit navigated();
}

void ViewNavigator::autoscaleY() {
    const QRectF area = paddedBounds();
    if (!area.isValid())
        return;
    setScales(area, false, true);
    emit navigated();
}

void ViewNavigator::zoomTo(const QRectF& area) {
    // A zoom drag maps its top pixel to the highest y, which gives a negative height; normalizing
    // the rectangle swaps the edges back. Written with "!(x > 0)", the test also rejects NaN.
    const QRectF normal = area.normalized();
    if (!(normal.width() > 0.0) || !(normal.height() > 0.0))
        return;
    setScales(normal, true, true);
    emit navigated();
}

void ViewNavigator::zoomAbout(const QPointF& centre, double x_factor, double y_factor) {
    const QwtScaleDiv& xs = plot_->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv& ys = plot_->axisScaleDiv(QwtPlot::yLeft);
    const auto scaled = [](double low, double high, double about, double factor) {
        return std::make_pair(about + (low - about) * factor, about + (high - about) * factor);
    };
    const auto [x0, x1] = scaled(xs.lowerBound(), xs.upperBound(), centre.x(), x_factor);
    const auto [y0, y1] = scaled(ys.lowerBound(), ys.upperBound(), centre.y(), y_factor);
    if (!(x1 > x0) || !(y1 > y0) || !std::isfinite(x0 + x1 + y0 + y1))
        return;
    setScales(QRectF(QPointF(x0, y0), QPointF(x1, y1)), true, true);
    emit navigated();
}

// Both bounds move by the same amount, so the span stays the same; no limit to the data is
// applied.
void ViewNavigator::panBy(double dx, double dy) {
    const QwtScaleDiv& xs = plot_->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv& ys = plot_->axisScaleDiv(QwtPlot::yLeft);
    setScales(QRectF(QPointF(xs.lowerBound() + dx, ys.lowerBound() + dy),
                     QPointF(xs.upperBound() + dx, ys.upperBound() + dy)),
              true, true);
    emit navigated();
}

bool ViewNavigator::eventFilter(QObject* watched, QEvent* event) {
    // Only the canvas is handled; anything else the filter sees goes to the base class unchanged.
    if (watched != canvas_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const bool ctrl = mouse->modifiers() & Qt::ControlModifier;
        // Ctrl with the left button is tested before the plain left button, so it pans instead of
        // zooming.
        if (mouse->button() == Qt::MiddleButton || (mouse->button() == Qt::LeftButton && ctrl)) {
            drag_ = Drag::Pan;
        } else if (mouse->button() == Qt::LeftButton) {
            drag_ = Drag::Zoom;
        } else {
            break;
        }
        // A press that starts a drag is consumed. Presses of other buttons break out of the switch
        // and go to the base class.
        origin_ = last_ = mouse->pos();
        return true;
    }
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (drag_ == Drag::Zoom) {
            band_->setGeometry(QRect(origin_, mouse->pos()).normalized());
            band_->show();
        } else if (drag_ == Drag::Pan && mouse->pos() != last_) {
            const QPointF from = toPlot(last_);
            const QPointF to = toPlot(mouse->pos());
            last_ = mouse->pos();
            panBy(from.x() - to.x(), from.y() - to.y());
        }
        // The pointer read-out sees every move as well.
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The drag ends on any release, whichever button it was.
        const Drag ended = std::exchange(drag_, Drag::None);
        band_->hide();
        if (ended == Drag::Zoom) {
            const QRect dragged = QRect(origin_, mouse->pos()).normalized();
            // A drag under MIN_ZOOM_DRAG (4) pixels either way, such as a plain click, zooms
            // nothing but is still consumed.
            if (dragged.width() >= MIN_ZOOM_DRAG && dragged.height() >= MIN_ZOOM_DRAG)
                zoomTo(QRectF(toPlot(dragged.topLeft()), toPlot(dragged.bottomRight())));
            return true;
        }
        if (ended == Drag::Pan)
            return true;
        break;
    }
    case QEvent::MouseButtonDblClick:
        // The press inside a double-click would otherwise leave a Zoom drag open for the release
        // that follows.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            drag_ = Drag::None;
            viewAll();
            return true;
        }
        break;
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // One notch of a usual wheel reports 120, and touchpads send fractions of that. The factor
        // is 0.8^notches: one notch forward shrinks the span to 0.8, and one notch back widens it
        // to 1.25.
        const double notches = wheel->angleDelta().y() / 120.0;
        if (notches == 0.0)
            break;
        const double factor = std::pow(WHEEL_STEP, notches);
        const bool x_only = wheel->modifiers() & Qt::ControlModifier;
        const bool y_only = wheel->modifiers() & Qt::ShiftModifier;
        // Ctrl keeps the y factor at 1, so only x zooms; Shift keeps the x factor at 1, so only y
        // zooms.
        zoomAbout(toPlot(wheel->position().toPoint()), y_only ? 1.0 : factor,
                  x_only ? 1.0 : factor);
        return true;
    }
    case QEvent::ContextMenu: {
        const auto* request = static_cast<QContextMenuEvent*>(event);
        // The event is consumed, so no other context-menu handling of the canvas runs.
        menu_->popup(request->globalPos());
        return true;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
