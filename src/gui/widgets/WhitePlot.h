#pragma once

#include <QPen>
#include <QVector>
#include <qwt_plot.h>

class QwtPlotCurve;

// The preconfigured plot widget: axis titles "label (unit)" in 12 pt, tick labels in 10 pt set
// 5 pixels off the ticks, top and right axes shown without tick labels (they follow the bottom
// and left scales) so the plot is framed on four sides, and the canvas context menu enabled.
// The widget sets no colours of its own; its users theme it with setColours().
//
// plot() makes a curve from x and y samples. With signalling switched on (addSignals(true) or the
// constructor's addSignal), signalledPlot() makes the same curve and then emits sigPlotChanged
// once, after the curve is attached. With signalling off there is no signalled plot:
// hasSignalledPlot() is false and signalledPlot() creates nothing, emits nothing and returns
// nullptr.
//
// New curves are drawn at the next replot (at once when auto replot is on).
class WhitePlot : public QwtPlot {
    Q_OBJECT

public:
    explicit WhitePlot(QWidget* parent = nullptr);
    explicit WhitePlot(const QString& xlabel, const QString& xunit = {}, const QString& ylabel = {},
                       const QString& yunit = {}, bool addSignal = false,
                       QWidget* parent = nullptr);

    // Switches signalledPlot() on or off.
    void addSignals(bool addSignal);
    bool hasSignalledPlot() const { return signalled_; }

    // A curve of the samples (x[i], y[i]), attached to this plot, which owns it. The pen is used
    // as given; a name becomes the curve's title.
    QwtPlotCurve* plot(const QVector<double>& x, const QVector<double>& y, const QPen& pen = {},
                       const QString& name = {});
    // As plot(), then emits sigPlotChanged. Returns nullptr without doing anything when
    // signalling is off.
    QwtPlotCurve* signalledPlot(const QVector<double>& x, const QVector<double>& y,
                                const QPen& pen = {}, const QString& name = {});

    // Attaches a curve built by the caller and emits sigPlotChanged, as signalledPlot() does for
    // the curves it makes. Returns false without attaching when signalling is off.
    bool signalledAttach(QwtPlotCurve* curve);

    // Themes the plot: axis texts and ticks in `front`, the widget and the canvas in `back`.
    void setColours(const QColor& front, const QColor& back);

    // Sets an axis title in the "label (unit)" form (just the label without a unit), 12 pt.
    void setAxisLabel(int axisId, const QString& label, const QString& unit = {});

    // "label (unit)", "label" without a unit.
    static QString axisTitleText(const QString& label, const QString& unit);

    // Gives the right-hand axis a scale of its own, with tick values and the given title (for
    // curves of another unit attached to it), or, with an empty title, makes it the left axis'
    // unlabelled twin again.
    void setRightAxisOwnScale(const QString& label, const QString& unit = {});
    bool rightAxisHasOwnScale() const { return !right_follows_; }

signals:
    void sigPlotChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Asks for no more tick values on the vertical axes than their height holds apart.
    void fitTickCount();

    QMetaObject::Connection followScale(int source, int follower);

    bool signalled_ = false;
    // While the right-hand axis repeats the left one's scale.
    QMetaObject::Connection right_follows_;
};
