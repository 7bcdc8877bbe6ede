/*
 * Builds a QwtPlot that is framed on four sides. The top and right axes copy the bottom and left
 * scale divisions through signal connections each time those divisions change. Each resize
 * recounts how many major ticks fit the canvas height. Curves are attached through plot(), and the
 * signalled variants add a sigPlotChanged emission that is gated by signalled_.
 * setRightAxisOwnScale() cuts the right axis' link to the left one or restores it.
 */
#include "widgets/WhitePlot.h"

#include <QFont>
#include <QFontMetrics>
#include <QResizeEvent>

#include <algorithm>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

namespace {

constexpr int title_point_size = 12;
constexpr int tick_point_size = 10;
constexpr double tick_text_spacing = 5.0;

} // namespace

// Delegates with empty titles, so both axes get a title with empty text and signalling stays off.
WhitePlot::WhitePlot(QWidget* parent)
    : WhitePlot(QString(), QString(), QString(), QString(), false, parent) {}

WhitePlot::WhitePlot(const QString& xlabel, const QString& xunit, const QString& ylabel,
                     const QString& yunit, bool addSignal, QWidget* parent)
    : QwtPlot(parent)
    , signalled_(addSignal) {
    canvas()->setContextMenuPolicy(Qt::DefaultContextMenu);
    // A plot gives up room down to its least readable size when its window is small; it grows
    // into whatever room there is.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

    setAxisLabel(QwtPlot::xBottom, xlabel, xunit);
    setAxisLabel(QwtPlot::yLeft, ylabel, yunit);

    QFont tickFont = font();
    tickFont.setPointSize(tick_point_size);
    // Only the two labelled axes get the tick font and spacing, because the top and right axes
    // draw no values.
    for (const int axis : {QwtPlot::xBottom, QwtPlot::yLeft}) {
        setAxisFont(axis, tickFont);
        axisScaleDraw(axis)->setSpacing(tick_text_spacing);
    }

    // The frame's top and right sides: ticks without values, on the same scales as the bottom and
    // left axes.
    for (const int axis : {QwtPlot::xTop, QwtPlot::yRight}) {
        enableAxis(axis, true);
        axisScaleDraw(axis)->enableComponent(QwtAbstractScaleDraw::Labels, false);
    }
    // The returned connection is discarded, so nothing ever undoes the top axis' link. Only the
    // right axis' link is stored, so that setRightAxisOwnScale() can cut it.
    followScale(QwtPlot::xBottom, QwtPlot::xTop);
    right_follows_ = followScale(QwtPlot::yLeft, QwtPlot::yRight);
}

// Fits the tick count after the base handler, so it uses the size just set.
void WhitePlot::resizeEvent(QResizeEvent* event) {
    QwtPlot::resizeEvent(event);
    fitTickCount();
}

void WhitePlot::fitTickCount() {
    // Two lines of tick text per step keep the values apart, however the scale rounds its step;
    // never fewer than two values, never more than the usual eight.
    const int line = QFontMetrics(axisFont(QwtPlot::yLeft)).height();
    // Worked example with a 16 px line: a 300 px canvas gives 300 / 32 = 9, clamped to 8; a 100 px
    // canvas gives 3; a 40 px canvas gives 1, raised to 2. max(line, 1) keeps the divisor above
    // zero.
    const int wanted = std::clamp(canvas()->height() / (2 * std::max(line, 1)), 2, 8);
    // An unchanged count returns early, which spares a replot on every resize step.
    if (wanted == axisMaxMajor(QwtPlot::yLeft))
        return;
    for (const int axis : {QwtPlot::yLeft, QwtPlot::yRight})
        setAxisMaxMajor(axis, wanted);
    replot();
}

// Copies the source's division to the follower only when the source's division changes, never at
// once. The connection is returned so the caller can cut it.
QMetaObject::Connection WhitePlot::followScale(int source, int follower) {
    return connect(axisWidget(source), &QwtScaleWidget::scaleDivChanged, this,
                   [this, source, follower] { setAxisScaleDiv(follower, axisScaleDiv(source)); });
}

void WhitePlot::setRightAxisOwnScale(const QString& label, const QString& unit) {
    // An empty label means "follow the left axis again", even when a unit is given.
    const bool own = !label.isEmpty();
    // Each branch acts only on a change of state, so repeated calls of the same kind leave the
    // link as it is.
    if (own && right_follows_) {
        disconnect(right_follows_);
        right_follows_ = {};
        setAxisFont(QwtPlot::yRight, axisFont(QwtPlot::yLeft));
        axisScaleDraw(QwtPlot::yRight)->setSpacing(axisScaleDraw(QwtPlot::yLeft)->spacing());
        // With the link cut, autoscaling sizes the right axis to the curves attached to it.
        setAxisAutoScale(QwtPlot::yRight, true);
    } else if (!own && !right_follows_) {
        right_follows_ = followScale(QwtPlot::yLeft, QwtPlot::yRight);
        // followScale() copies only on the next change, so the left division is copied here at
        // once.
        setAxisScaleDiv(QwtPlot::yRight, axisScaleDiv(QwtPlot::yLeft));
    }
    axisScaleDraw(QwtPlot::yRight)->enableComponent(QwtAbstractScaleDraw::Labels, own);
    if (own)
        setAxisLabel(QwtPlot::yRight, label, unit);
    else
        setAxisTitle(QwtPlot::yRight, QwtText());
    // Applies the shown or hidden tick labels and the new title to the layout.
    updateAxes();
    updateLayout();
}

void WhitePlot::addSignals(bool addSignal) {
    // Affects later calls only; curves already attached stay where they are.
    signalled_ = addSignal;
}

// ("Wavelength", "nm") gives "Wavelength (nm)", ("", "nm") gives "(nm)", and ("Counts", "") gives
// "Counts".
QString WhitePlot::axisTitleText(const QString& label, const QString& unit) {
    if (unit.isEmpty())
        return label;
    if (label.isEmpty())
        return QStringLiteral("(%1)").arg(unit);
    return QStringLiteral("%1 (%2)").arg(label, unit);
}

void WhitePlot::setAxisLabel(int axisId, const QString& label, const QString& unit) {
    QwtText title(axisTitleText(label, unit));
    // Starts from the widget's font, so only the size is fixed.
    QFont titleFont = font();
    titleFont.setPointSize(title_point_size);
    title.setFont(titleFont);
    setAxisTitle(axisId, title);
}

QwtPlotCurve* WhitePlot::plot(const QVector<double>& x, const QVector<double>& y, const QPen& pen,
                              const QString& name) {
    auto* curve = new QwtPlotCurve(name);
    curve->setPen(pen);
    curve->setSamples(x, y);
    curve->attach(this);
    autoRefresh();
    return curve;
}

QwtPlotCurve* WhitePlot::signalledPlot(const QVector<double>& x, const QVector<double>& y,
                                       const QPen& pen, const QString& name) {
    // Returns before plot() is reached, so no curve is made.
    if (!signalled_)
        return nullptr;
    QwtPlotCurve* curve = plot(x, y, pen, name);
    // Emitted after attaching, so slots already find the curve among the plot's items.
    emit sigPlotChanged();
    return curve;
}

bool WhitePlot::signalledAttach(QwtPlotCurve* curve) {
    // A refused curve is neither attached nor deleted, so the caller still holds it.
    if (!signalled_ || !curve)
        return false;
    curve->attach(this);
    autoRefresh();
    emit sigPlotChanged();
    return true;
}

void WhitePlot::setColours(const QColor& front, const QColor& back) {
    // Each axis widget's palette gets both text roles in the front colour.
    for (const int axis : {yLeft, yRight, xBottom, xTop}) {
        QwtScaleWidget* scale = axisWidget(axis);
        QPalette colours = scale->palette();
        colours.setColor(QPalette::WindowText, front);
        colours.setColor(QPalette::Text, front);
        scale->setPalette(colours);
    }
    // The widget's palette and the canvas background are set separately, because the canvas is a
    // widget of its own.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, back);
    colours.setColor(QPalette::WindowText, front);
    colours.setColor(QPalette::Text, front);
    setPalette(colours);
    setCanvasBackground(back);
}
