/*
 * Tests WhitePlot, a Qwt plot that shows the bottom and left axes with titles and tick labels. Its
 * top and right axes are enabled but unlabelled and copy the bottom and left scales, so the plot
 * is framed on four sides. plot() attaches a curve silently. signalledPlot() attaches one and then
 * emits sigPlotChanged, but only when signals were switched on through the constructor or
 * addSignals(). One test shows the plot on screen to check that left-axis tick values keep at
 * least a text line apart at several heights.
 */
#include "widgets/WhitePlot.h"

#include <QSignalSpy>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

namespace {

// Shared samples: three points with x from 400 to 600 and a peak of 4 at x = 500.
const QVector<double> xs{400.0, 500.0, 600.0};
const QVector<double> ys{1.0, 4.0, 2.0};

} // namespace

class WhitePlotTest : public QObject {
    Q_OBJECT

private slots:
    void axisTitles_data();
    void axisTitles();
    void framedOnFourSides();
    void frameFollowsBottomAndLeftScales();
    void plotAttachesCurve();
    void tickValuesStayApartOnAShortPlot_data();
    void tickValuesStayApartOnAShortPlot();
    void signalledPlotEmitsOnceAfterCurveExists_data();
    void signalledPlotEmitsOnceAfterCurveExists();
    void noSignalledPlotWithoutSignals_data();
    void noSignalledPlotWithoutSignals();
};

// An axis title is "label (unit)" when a unit is given, the label alone when not, and empty when
// both are empty.
void WhitePlotTest::axisTitles_data() {
    QTest::addColumn<QString>("xlabel");
    QTest::addColumn<QString>("xunit");
    QTest::addColumn<QString>("ylabel");
    QTest::addColumn<QString>("yunit");
    QTest::addColumn<QString>("bottom");
    QTest::addColumn<QString>("left");

    QTest::newRow("labels with units") << "Wavelength"
                                       << "nm"
                                       << "Intensity"
                                       << "a.u."
                                       << "Wavelength (nm)"
                                       << "Intensity (a.u.)";
    QTest::newRow("labels without units")
        << "Pixel" << QString() << "Counts" << QString() << "Pixel"
        << "Counts";
    QTest::newRow("nothing") << QString() << QString() << QString() << QString() << QString()
                             << QString();
}

void WhitePlotTest::axisTitles() {
    QFETCH(QString, xlabel);
    QFETCH(QString, xunit);
    QFETCH(QString, ylabel);
    QFETCH(QString, yunit);
    QFETCH(QString, bottom);
    QFETCH(QString, left);

    WhitePlot plot(xlabel, xunit, ylabel, yunit);
    QCOMPARE(plot.axisTitle(QwtPlot::xBottom).text(), bottom);
    QCOMPARE(plot.axisTitle(QwtPlot::yLeft).text(), left);
    // Both labelled axes use a 12 point title, 10 point tick values and a label spacing of 5.
    for (const int axis : {QwtPlot::xBottom, QwtPlot::yLeft}) {
        QCOMPARE(plot.axisTitle(axis).font().pointSize(), 12);
        QCOMPARE(plot.axisFont(axis).pointSize(), 10);
        QCOMPARE(plot.axisScaleDraw(axis)->spacing(), 5.0);
        QVERIFY(plot.axisScaleDraw(axis)->hasComponent(QwtAbstractScaleDraw::Labels));
    }
}

void WhitePlotTest::framedOnFourSides() {
    WhitePlot plot;
    QCOMPARE(plot.canvas()->contextMenuPolicy(), Qt::DefaultContextMenu);
    for (const int axis : {QwtPlot::xBottom, QwtPlot::yLeft, QwtPlot::xTop, QwtPlot::yRight})
        QVERIFY2(plot.axisEnabled(axis), qPrintable(QString::number(axis)));
    // The top and right scales draw ticks without values, which makes them a frame rather than
    // second axes.
    for (const int axis : {QwtPlot::xTop, QwtPlot::yRight}) {
        QVERIFY(!plot.axisScaleDraw(axis)->hasComponent(QwtAbstractScaleDraw::Labels));
        QVERIFY(plot.axisScaleDraw(axis)->hasComponent(QwtAbstractScaleDraw::Ticks));
    }
}

// The top and right axes copy the scale division of the bottom and left axes on each replot,
// whether it comes from autoscaling or from setAxisScale.
void WhitePlotTest::frameFollowsBottomAndLeftScales() {
    WhitePlot plot;
    plot.plot(xs, ys);
    plot.replot();

    const QwtScaleDiv bottom = plot.axisScaleDiv(QwtPlot::xBottom);
    // Autoscaling must cover the data range 400 to 600 before the copies are compared.
    QVERIFY(bottom.lowerBound() <= 400.0 && bottom.upperBound() >= 600.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::xTop), bottom);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yRight), plot.axisScaleDiv(QwtPlot::yLeft));

    // An explicit left scale of -10 to 10 reaches the right axis only through the replot.
    plot.setAxisScale(QwtPlot::yLeft, -10.0, 10.0);
    plot.replot();
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yRight).lowerBound(), -10.0);
    QCOMPARE(plot.axisScaleDiv(QwtPlot::yRight).upperBound(), 10.0);
}

void WhitePlotTest::plotAttachesCurve() {
    WhitePlot plot;
    const QPen pen(Qt::red, 2.0);
    QwtPlotCurve* curve = plot.plot(xs, ys, pen, QStringLiteral("Spectrum 1"));

    QVERIFY(curve);
    QCOMPARE(curve->plot(), &plot);
    // sample(1) is the second point, (500, 4), which shows the samples keep their order.
    QCOMPARE(curve->dataSize(), size_t(3));
    QCOMPARE(curve->sample(1), QPointF(500.0, 4.0));
    QCOMPARE(curve->pen(), pen);
    QCOMPARE(curve->title().text(), QStringLiteral("Spectrum 1"));
}

// Heights from 110 to 600 pixels; the shortest must still leave a line of space between tick
// values.
void WhitePlotTest::tickValuesStayApartOnAShortPlot_data() {
    QTest::addColumn<int>("height");
    QTest::newRow("a chart squeezed on a small screen") << 110;
    QTest::newRow("a short chart") << 160;
    QTest::newRow("a tall plot") << 600;
}

// The values on the left axis never run into each other, however short the plot is made: there
// are fewer of them on a short plot.
void WhitePlotTest::tickValuesStayApartOnAShortPlot() {
    QFETCH(int, height);
    WhitePlot plot(QStringLiteral("Elapsed"), QStringLiteral("s"), QStringLiteral("Value"));
    plot.plot({0.0, 1.0, 2.0, 3.0}, {6000.0, 9000.0, 7500.0, 8800.0});
    plot.resize(600, height);
    plot.show();
    QVERIFY(QTest::qWaitForWindowExposed(&plot));
    plot.replot();

    // canvasMap turns axis values into canvas pixel positions, so the gaps are measured as drawn.
    const QwtScaleMap map = plot.canvasMap(QwtPlot::yLeft);
    const QList<double> ticks = plot.axisScaleDiv(QwtPlot::yLeft).ticks(QwtScaleDiv::MajorTick);
    QVERIFY(ticks.size() >= 2);
    // The height of one line of the axis font is the least gap allowed between neighbouring
    // values.
    const int line = QFontMetrics(plot.axisFont(QwtPlot::yLeft)).height();
    for (int i = 1; i < ticks.size(); ++i) {
        // The pixel difference is taken as an absolute value because y pixels grow downwards while
        // values grow upwards.
        const double gap = std::abs(map.transform(ticks[i]) - map.transform(ticks[i - 1]));
        QVERIFY2(gap >= line, qPrintable(QStringLiteral("%1 and %2 are %3 px apart, a line is %4")
                                             .arg(ticks[i - 1])
                                             .arg(ticks[i])
                                             .arg(gap)
                                             .arg(line)));
    }
}

// Signals are switched on either by the constructor's fifth argument or afterwards by
// addSignals(true).
void WhitePlotTest::signalledPlotEmitsOnceAfterCurveExists_data() {
    QTest::addColumn<bool>("throughConstructor");

    QTest::newRow("constructor") << true;
    QTest::newRow("addSignals") << false;
}

void WhitePlotTest::signalledPlotEmitsOnceAfterCurveExists() {
    QFETCH(bool, throughConstructor);

    WhitePlot plot(QStringLiteral("Wavelength"), QStringLiteral("nm"), QString(), QString(),
                   throughConstructor);
    if (!throughConstructor)
        plot.addSignals(true);
    QVERIFY(plot.hasSignalledPlot());

    QSignalSpy spy(&plot, &WhitePlot::sigPlotChanged);
    QwtPlotItemList curvesAtSignal;
    // The lambda records the curves attached when the signal fires. This proves the new curve
    // already exists when sigPlotChanged is emitted.
    connect(&plot, &WhitePlot::sigPlotChanged, this,
            [&] { curvesAtSignal = plot.itemList(QwtPlotItem::Rtti_PlotCurve); });

    QwtPlotCurve* first = plot.signalledPlot(xs, ys);
    QVERIFY(first);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(curvesAtSignal.size(), 1);
    QCOMPARE(curvesAtSignal.first(), first);
    QCOMPARE(first->dataSize(), size_t(3));

    QwtPlotCurve* second = plot.signalledPlot(ys, xs, QPen(Qt::blue), QStringLiteral("b"));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(curvesAtSignal.size(), 2);
    QVERIFY(curvesAtSignal.contains(second));

    // The ordinary plot stays silent.
    plot.plot(xs, ys);
    // The count stays 2, so plot() attached a curve without emitting.
    QCOMPARE(spy.count(), 2);
}

void WhitePlotTest::noSignalledPlotWithoutSignals_data() {
    QTest::addColumn<bool>("switchedOffLater");

    QTest::newRow("never on") << false;
    QTest::newRow("switched off") << true;
}

void WhitePlotTest::noSignalledPlotWithoutSignals() {
    QFETCH(bool, switchedOffLater);

    // The fifth argument turns signals on only in the row that later switches them off with
    // addSignals(false).
    WhitePlot plot(QString(), QString(), QString(), QString(), switchedOffLater);
    if (switchedOffLater)
        plot.addSignals(false);
    QVERIFY(!plot.hasSignalledPlot());

    QSignalSpy spy(&plot, &WhitePlot::sigPlotChanged);
    // Without signals, signalledPlot attaches no curve and returns nullptr, and nothing is
    // emitted.
    QCOMPARE(plot.signalledPlot(xs, ys), nullptr);
    QCOMPARE(spy.count(), 0);
    QVERIFY(plot.itemList(QwtPlotItem::Rtti_PlotCurve).isEmpty());
}

QTEST_MAIN(WhitePlotTest)
#include "WhitePlotTest.moc"
