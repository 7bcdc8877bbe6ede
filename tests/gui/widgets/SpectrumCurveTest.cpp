#include "widgets/SpectrumCurve.h"
#include "numeric/VisibleSpectrum.h"
#include "widgets/WhitePlot.h"

#include <QImage>
#include <QLinearGradient>
#include <QtTest>
#include <qwt_plot_canvas.h>

#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A plot with fixed scales and one curve, rendered offscreen.
struct Canvas {
    Canvas(double x_min, double x_max, double y_min, double y_max) {
        plot.resize(520, 360);
        plot.setAutoDelete(false);
        plot.setCanvasBackground(Qt::white);
        plot.setAxisScale(QwtPlot::xBottom, x_min, x_max);
        plot.setAxisScale(QwtPlot::yLeft, y_min, y_max);
        curve.setPen(Qt::black, 2.0);
        curve.setBaseline(0.0);
    }
    QImage render() {
        curve.attach(&plot);
        plot.replot();
        return plot.canvas()->grab().toImage();
    }
    QPoint pixel(double x, double y) const {
        return QPoint(int(std::lround(plot.transform(QwtPlot::xBottom, x))),
                      int(std::lround(plot.transform(QwtPlot::yLeft, y))));
    }
    // Whether any pixel of the column at x, between the two y values, is not white.
    bool painted(const QImage& image, double x, double y_low, double y_high) const {
        const QPoint top = pixel(x, y_high);
        const QPoint bottom = pixel(x, y_low);
        for (int row = top.y(); row <= bottom.y(); ++row)
            if (image.pixelColor(top.x(), row) != QColor(Qt::white))
                return true;
        return false;
    }

    WhitePlot plot;
    SpectrumCurve curve;
};

QVector<double> range(double first, double last, double step) {
    QVector<double> values;
    for (double x = first; x <= last + 1e-9; x += step)
        values << x;
    return values;
}

} // namespace

class SpectrumCurveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void nonFiniteSamplesLeaveGaps_data();
    void nonFiniteSamplesLeaveGaps();
    void boundsCoverFiniteSamplesOnly_data();
    void boundsCoverFiniteSamplesOnly();
    void bandColoursStayAtTheirWavelengths_data();
    void bandColoursStayAtTheirWavelengths();
};

void SpectrumCurveTest::nonFiniteSamplesLeaveGaps_data() {
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("filled");
    for (const bool filled : {false, true}) {
        const char* look = filled ? "filled" : "line";
        QTest::addRow("not-a-number, %s", look) << NaN << filled;
        QTest::addRow("+infinity, %s", look) << INF << filled;
        QTest::addRow("-infinity, %s", look) << -INF << filled;
    }
}

// Samples 3 to 5 are not finite: nothing is drawn between x = 2 and x = 6, neither a line nor a
// fill, while both finite runs are drawn.
void SpectrumCurveTest::nonFiniteSamplesLeaveGaps() {
    QFETCH(double, gap);
    QFETCH(bool, filled);
    Canvas canvas(0.0, 9.0, -2.0, 2.0);
    if (filled)
        canvas.curve.setBrush(Qt::red);
    canvas.curve.setSamples(range(0, 9, 1), {1, 1, 1, gap, gap, gap, 1, 1, 1, 1});
    const QImage image = canvas.render();

    for (const double x : {2.5, 4.0, 5.5})
        QVERIFY2(!canvas.painted(image, x, -1.9, 1.9), qPrintable(QString::number(x)));
    for (const double x : {1.0, 7.5}) {
        QVERIFY(canvas.painted(image, x, 0.9, 1.1));
        // The fill lies between the curve and 0 and nowhere else.
        QCOMPARE(canvas.painted(image, x, 0.3, 0.7), filled);
        QVERIFY(!canvas.painted(image, x, -1.9, -0.3));
    }
}

void SpectrumCurveTest::boundsCoverFiniteSamplesOnly_data() {
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<bool>("finite");
    QTest::newRow("all finite") << QVector<double>{1, 2, 3} << QVector<double>{5, -1, 2}
                                << QRectF(1, -1, 2, 6) << true;
    QTest::newRow("infinite and not-a-number values")
        << QVector<double>{1, 2, 3, 4, 5} << QVector<double>{INF, 4, NaN, 2, -INF}
        << QRectF(2, 2, 2, 2) << true;
    QTest::newRow("not-a-number wavelength")
        << QVector<double>{NaN, 2, 3} << QVector<double>{100, 4, 6} << QRectF(2, 4, 1, 2) << true;
    QTest::newRow("nothing finite")
        << QVector<double>{1, 2} << QVector<double>{NaN, INF} << QRectF() << false;
    QTest::newRow("no samples") << QVector<double>{} << QVector<double>{} << QRectF() << false;
}

void SpectrumCurveTest::boundsCoverFiniteSamplesOnly() {
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    QFETCH(QRectF, bounds);
    QFETCH(bool, finite);
    SpectrumCurve curve;
    curve.setSamples(x, y);
    QCOMPARE(curve.hasFiniteSamples(), finite);
    if (finite)
        QCOMPARE(curve.boundingRect(), bounds);
    else
        QVERIFY(curve.boundingRect().width() < 0.0);
}

void SpectrumCurveTest::bandColoursStayAtTheirWavelengths_data() {
    QTest::addColumn<double>("x_min");
    QTest::addColumn<double>("x_max");
    QTest::addColumn<double>("wavelength");
    QTest::addColumn<double>("colour_of");
    QTest::newRow("whole sensor, 550 nm") << 300.0 << 900.0 << 550.0 << 550.0;
    QTest::newRow("zoomed in, 550 nm") << 540.0 << 560.0 << 550.0 << 550.0;
    QTest::newRow("panned, 600 nm") << 580.0 << 880.0 << 600.0 << 600.0;
    QTest::newRow("zoomed in, 440 nm") << 430.0 << 470.0 << 440.0 << 440.0;
    QTest::newRow("below the band keeps 380 nm") << 300.0 << 900.0 << 330.0 << 380.0;
    QTest::newRow("above the band keeps 750 nm") << 300.0 << 900.0 << 850.0 << 750.0;
}

// The gradient's ends are wavelengths: whatever part of the axis is shown, the fill under a
// wavelength has that wavelength's colour.
void SpectrumCurveTest::bandColoursStayAtTheirWavelengths() {
    QFETCH(double, x_min);
    QFETCH(double, x_max);
    QFETCH(double, wavelength);
    QFETCH(double, colour_of);
    QLinearGradient gradient(VisibleSpectrum::BAND_START, 0.0, VisibleSpectrum::BAND_END, 0.0);
    gradient.setCoordinateMode(QGradient::LogicalMode);
    for (const VisibleSpectrum::ColourStop& stop : VisibleSpectrum::get_cmap().stops)
        gradient.setColorAt(stop.position,
                            QColor(stop.colour.red, stop.colour.green, stop.colour.blue));

    Canvas canvas(x_min, x_max, -1.0, 2.0);
    canvas.curve.setBrush(QBrush(gradient));
    canvas.curve.setSamples(range(250, 950, 0.5), QVector<double>(1401, 1.0));
    const QImage image = canvas.render();

    const QColor seen = image.pixelColor(canvas.pixel(wavelength, 0.5));
    const Rgb expected = VisibleSpectrum::wavelength_to_rgb(colour_of).toRgb();
    const auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
    QVERIFY2(near(seen.red(), expected.red) && near(seen.green(), expected.green) &&
                 near(seen.blue(), expected.blue),
             qPrintable(QStringLiteral("seen %1, expected %2").arg(seen.name(), expected.text())));
}

QTEST_MAIN(SpectrumCurveTest)
#include "SpectrumCurveTest.moc"
