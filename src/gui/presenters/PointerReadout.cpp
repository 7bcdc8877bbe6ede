/*
 * Shows the plot coordinates under the mouse by filtering mouse moves on the canvas and on the
 * bottom and left axis widgets. The filter records the latest position and which coordinates
 * apply, then triggers the rate limiter. When the limiter fires it calls showPosition with those
 * members, which converts them through the axis maps and hands the texts to the Show callback.
 * pointerAt bypasses the limiter and shows both coordinates at once.
 */
#include "presenters/PointerReadout.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>
#include <qwt_plot.h>
#include <qwt_scale_widget.h>

#include <utility>

PointerReadout::PointerReadout(QwtPlot* plot, Show show, QObject* parent)
    : QObject(parent)
    , plot_(plot)
    , show_(std::move(show))
    , limiter_(
          MAX_UPDATES_PER_SECOND, [this] { showPosition(position_, x_, y_); }, this) {
    // Mouse tracking makes move events arrive without a button held.
    plot_->canvas()->setMouseTracking(true);
    plot_->canvas()->installEventFilter(this);
    for (const int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        plot_->axisWidget(axis)->setMouseTracking(true);
        plot_->axisWidget(axis)->installEventFilter(this);
    }
}

QString PointerReadout::xPositionText(double x) {
    return QStringLiteral("X: %1 nm").arg(x, 0, 'f', 2);
}

QString PointerReadout::yPositionText(double y) {
    return QStringLiteral("Y: %1").arg(y, 0, 'f', 2);
}

void PointerReadout::pointerAt(const QPoint& canvas_position) {
    showPosition(canvas_position, true, true);
}

bool PointerReadout::eventFilter(QObject* watched, QEvent* event) {
    // Only mouse moves are handled here; every other event passes on unchanged.
    if (event->type() != QEvent::MouseMove)
        return QObject::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    QWidget* x_axis = plot_->axisWidget(QwtPlot::xBottom);
    QWidget* y_axis = plot_->axisWidget(QwtPlot::yLeft);
    if (watched == plot_->canvas()) {
        x_ = y_ = true;
        position_ = mouse->pos();
    } else if (watched == x_axis || watched == y_axis) {
        // Over an axis: the value of that axis at the pointer, in the canvas's coordinates.
        x_ = watched == x_axis;
        y_ = !x_;
        // An axis widget has its own coordinates, so the global position is mapped into the
        // canvas's.
        position_ = plot_->canvas()->mapFromGlobal(mouse->globalPos());
    } else {
        return QObject::eventFilter(watched, event);
    }
    // The latest position is shown, at once or at the next slot.
    limiter_.trigger();
    // The base result is returned, so the watched widget still receives the move.
    return QObject::eventFilter(watched, event);
}

void PointerReadout::showPosition(const QPoint& position, bool x, bool y) {
    const QRect canvas = plot_->canvas()->rect();
    // Over an axis only that axis's coordinate has to lie along the canvas.
    if ((x && (position.x() < canvas.left() || position.x() > canvas.right())) ||
        (y && (position.y() < canvas.top() || position.y() > canvas.bottom())))
        return;
    // Each wanted coordinate goes through its axis's inverse map; e.g. on a linear bottom axis
    // spanning 400 to 800 nm across a 400-pixel canvas, x = 100 reads about "X: 500.00 nm".
    std::optional<QString> x_text;
    std::optional<QString> y_text;
    if (x)
        x_text = xPositionText(plot_->invTransform(QwtPlot::xBottom, position.x()));
    if (y)
        y_text = yPositionText(plot_->invTransform(QwtPlot::yLeft, position.y()));
    show_(x_text, y_text);
}
