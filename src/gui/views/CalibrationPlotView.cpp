/*
 * Shows one spectrum in a Qwt plot against pixel numbers counted from 1, with a dashed cross-hair
 * and a "px:" label that follow the mouse. A double click writes the pixel under the pointer into
 * the selected pixel cell of the calibration table. Canvas mouse moves are caught by the event
 * filter and stored in pointer_position. pointer_limiter then calls mouseMoved with the newest
 * stored position. pointerAt moves the markers and sets mouse_x and double_clickable, which
 * pickPixel reads after re-running mouseMoved on the click's own position.
 */
#include "views/CalibrationPlotView.h"

#include "shell/MainWindow.h"
#include "ui_calibration_plot_view.h"
#include "views/CalibrationToolView.h"
#include "views/CalibrationView.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include <QMouseEvent>
#include <QPalette>
#include <QTableWidget>
#include <QTableWidgetItem>
#include <QVBoxLayout>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <cmath>

namespace {

// The axis ranges shown until plotData fits the scales to a spectrum.
constexpr double INITIAL_X_MAX = 3695.0;
constexpr double INITIAL_Y_MAX = 66000.0;
constexpr double SPECTRUM_PEN_WIDTH = 0.75;
// Cross-hair and tip above the spectrum.
constexpr double CROSSHAIR_Z = 30.0;

} // namespace

// The limiter's callback reads pointer_position only when it fires, so a delayed update draws the
// newest position, not the one that triggered it.
CalibrationPlotView::CalibrationPlotView(CalibrationView* view, MainWindow* window)
    : QWidget(view)
    , ui(std::make_unique<Ui::CalibrationPlotView>())
    , cal_view(view)
    , main_window(window)
    , pointer_limiter(
          MAX_POINTER_UPDATES_PER_SECOND, [this] { mouseMoved(pointer_position); }, this) {
    ui->setupUi(this);
    // Without a main window, or while its theme is still unset, the light colours are used; the
    // colours are chosen once, when the plot is built.
    is_dark_theme = main_window && main_window->is_dark_theme.value_or(false);
    addPlotWindow();
}

CalibrationPlotView::~CalibrationPlotView() = default;

// Mouse tracking delivers canvas moves even with no button held, and the event filter sends them
// to this object. Context menus are off on both the plot and its canvas.
void CalibrationPlotView::addPlotWindow() {
    plot_window =
        new WhitePlot(QStringLiteral("Pixel"), {}, QStringLiteral("Counts"), {}, false, this);
    plot_window->setObjectName(QStringLiteral("plot_window"));
    plot_window->setAxisScale(QwtPlot::yLeft, 0.0, INITIAL_Y_MAX);
    plot_window->setAxisScale(QwtPlot::xBottom, 0.0, INITIAL_X_MAX);
    plot_window->setContextMenuPolicy(Qt::NoContextMenu);
    plot_window->canvas()->setContextMenuPolicy(Qt::NoContextMenu);
    plot_window->canvas()->setCursor(Qt::CrossCursor);
    plot_window->canvas()->setMouseTracking(true);
    plot_window->canvas()->installEventFilter(this);

    const QColor front = is_dark_theme ? QColor(Qt::white) : QColor(Qt::black);
    const QColor back = is_dark_theme ? QColor(Qt::black) : QColor(Qt::white);

    // The cross-hair: markers take no part in the auto-range.
    vLine = new QwtPlotMarker();
    vLine->setLineStyle(QwtPlotMarker::VLine);
    hLine = new QwtPlotMarker();
    hLine->setLineStyle(QwtPlotMarker::HLine);
    for (QwtPlotMarker* line : {vLine, hLine}) {
        // A pen width of 0 draws a one-pixel cosmetic line at any zoom.
        line->setLinePen(front, 0.0, Qt::DashLine);
        line->setZ(CROSSHAIR_Z);
        line->setItemAttribute(QwtPlotItem::AutoScale, false);
        line->setVisible(false);
        line->attach(plot_window);
    }

    plot_window->setColours(front, back);
    plot_window->setAutoFillBackground(true);

    // A marker with no line of its own; only its label is drawn, to the right of and above its
    // value point.
    pixel_tip = new QwtPlotMarker();
    pixel_tip->setLineStyle(QwtPlotMarker::NoLine);
    pixel_tip->setLabelAlignment(Qt::AlignRight | Qt::AlignTop);
    QwtText tip(QStringLiteral("px: "));
    tip.setColor(front);
    pixel_tip->setLabel(tip);
    pixel_tip->setZ(CROSSHAIR_Z);
    pixel_tip->setItemAttribute(QwtPlotItem::AutoScale, false);
    pixel_tip->setVisible(false);
    pixel_tip->attach(plot_window);

    // Index 0 puts the plot ahead of whatever the layout from the form already holds.
    ui->cal_plot_layout->insertWidget(0, plot_window);
    plot_window->replot();
}

void CalibrationPlotView::plotData(const QVector<double>& values) {
    // Pixel numbers start at 1, so three values are plotted at x = 1, 2, 3.
    QVector<double> pixels;
    pixels.reserve(values.size());
    for (int i = 0; i < values.size(); ++i)
        pixels << double(i + 1);
    // The old curve is detached before it is deleted, so the plot never keeps a pointer to a
    // deleted item and holds at most one spectrum.
    if (spectrum_curve) {
        spectrum_curve->detach();
        delete spectrum_curve;
    }
    spectrum_curve = new SpectrumCurve();
    spectrum_curve->setPen(QColor(0, 0, 255), SPECTRUM_PEN_WIDTH);
    spectrum_curve->setSamples(pixels, values);
    spectrum_curve->attach(plot_window);
    // Fit the view to the data once; the scales then stay where they are.
    if (spectrum_curve->hasFiniteSamples()) {
        const QRectF bounds = spectrum_curve->boundingRect();
        const double margin = bounds.height() > 0.0 ? bounds.height() * 0.05 : 1.0;
        plot_window->setAxisScale(QwtPlot::xBottom, bounds.left(), bounds.right());
        plot_window->setAxisScale(QwtPlot::yLeft, bounds.top() - margin, bounds.bottom() + margin);
    }
    plot_window->replot();
}

// A double click on the canvas is consumed here (return true), so the plot never sees it. Every
// other event goes through the base filter.
bool CalibrationPlotView::eventFilter(QObject* watched, QEvent* event) {
    if (plot_window && watched == plot_window->canvas()) {
        if (event->type() == QEvent::MouseMove) {
            // The latest position is shown, at once or at the next slot.
            pointer_position = static_cast<QMouseEvent*>(event)->pos();
            pointer_limiter.trigger();
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            event->accept();
            pickPixel(static_cast<QMouseEvent*>(event)->pos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Positions outside the canvas are ignored; invTransform turns canvas pixels into axis values.
void CalibrationPlotView::mouseMoved(const QPoint& canvas_position) {
    if (!plot_window || !plot_window->canvas()->rect().contains(canvas_position))
        return;
    pointerAt(QPointF(plot_window->invTransform(QwtPlot::xBottom, canvas_position.x()),
                      plot_window->invTransform(QwtPlot::yLeft, canvas_position.y())));
}

// Truncation works toward zero: 12.9 shows "px: 12" and -0.5 shows "px: 0".
QString CalibrationPlotView::tipText(double x) {
    return QStringLiteral("px: %1").arg(static_cast<long long>(std::trunc(x)));
}

// Beyond TIP_SHIFT_FROM on the x axis the label moves left by TIP_SHIFT, and it is always raised
// by TIP_RAISE, all in axis units.
QPointF CalibrationPlotView::tipPosition(const QPointF& pointer) {
    const double x = pointer.x() > TIP_SHIFT_FROM ? pointer.x() - TIP_SHIFT : pointer.x();
    return {x, pointer.y() + TIP_RAISE};
}

void CalibrationPlotView::pointerAt(const QPointF& position) {
    const double x = position.x();
    const double y = position.y();
    // A non-finite position leaves mouse_x, double_clickable and the markers as they were.
    if (!std::isfinite(x) || !std::isfinite(y))
        return;
    // This truncates the same way as the label, so the pixel written on a double click equals the
    // one shown.
    mouse_x = static_cast<int>(std::trunc(x));
    vLine->setXValue(x);
    hLine->setYValue(y);
    vLine->setVisible(true);
    hLine->setVisible(true);
    pixel_tip->setValue(tipPosition(position));
    QwtText tip = pixel_tip->label();
    tip.setText(tipText(x));
    pixel_tip->setLabel(tip);
    pixel_tip->setVisible(true);

    const QwtScaleDiv& xs = plot_window->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv& ys = plot_window->axisScaleDiv(QwtPlot::yLeft);
    // The inequalities are strict, so a point exactly on a scale bound cannot be picked.
    double_clickable =
        x > xs.lowerBound() && x < xs.upperBound() && y > ys.lowerBound() && y < ys.upperBound();
    plot_window->replot();
}

void CalibrationPlotView::mouseDoubleClickEvent(QMouseEvent* event) {
    // A double-click beside the canvas (on an axis, in a margin) picks nothing; one on the
    // canvas arrives through the event filter.
    event->accept();
}

void CalibrationPlotView::pickPixel(const QPoint& canvas_position) {
    // The pixel under this click, never one the pointer passed before: the position is the
    // event's own, and a click outside the canvas or the visible ranges picks nothing.
    if (!plot_window || !plot_window->canvas()->rect().contains(canvas_position))
        return;
    // Recomputing from the click position sets mouse_x and double_clickable for this click even if
    // a limited update is still pending.
    mouseMoved(canvas_position);
    if (!double_clickable)
        return;
    QTableWidget* table = cal_view->cal_table();
    if (!table)
        return;
    // Selected cells that hold no item yet (a row just added) count as well.
    const QModelIndexList selected = table->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    // Only the first selected index counts, and it must lie in the pixel column, or nothing is
    // written.
    const QModelIndex cell = selected.first();
    if (cell.column() != CalibrationToolView::PIXEL_COLUMN)
        return;
    // setItem replaces any item already in the cell; the table takes ownership of the new one,
    // which holds the pixel as an integer.
    table->setItem(cell.row(), CalibrationToolView::PIXEL_COLUMN,
                   new QTableWidgetItem(QString::number(mouse_x)));
}
