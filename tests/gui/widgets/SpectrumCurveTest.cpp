/*
 * Tests SpectrumCurve by drawing it, and inspecting the pixels, on a white WhitePlot with fixed
 * axis scales. The Canvas helper owns the plot and the curve; tests set the pen, brush and samples
 * first, then call render(), which attaches and replots before grabbing the canvas. pixel() maps
 * plot coordinates to image coordinates for the checks. The slots cover gaps at non-finite
 * samples, bounds that skip non-finite samples, fill colours tied to wavelengths at any zoom, and
 * a thin line that matches a plain QwtPlotCurve to within one pixel.
 */
#include "widgets/SpectrumCurve.h"
#include "numeric/VisibleSpectrum.h"
#include "widgets/WhitePlot.h"

#include <QImage>
#include <QtTest>
#include <qwt_plot_canvas.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// A plot with fixed scales and one curve, rendered offscreen.
struct Canvas {
    Canvas(double x_min, double x_max, double y_min, double y_max) {
        plot.resize(520, 360);
        // Keeps the plot from deleting its attached items, since the curve is a member owned by
        // this struct.
        plot.setAutoDelete(false);
        plot.setCanvasBackground(Qt::white);
        plot.setAxisScale(QwtPlot::xBottom, x_min, x_max);
        plot.setAxisScale(QwtPlot::yLeft, y_min, y_max);
        curve.setPen(Qt::black, 2.0);
        // The fill reaches down to y = 0, which the fill checks rely on.
        curve.setBaseline(0.0);
    }
    QImage render() {
        // Attached here rather than in the constructor, so every setting made after construction
        // is in place before the replot.
        curve.attach(&plot);
        plot.replot();
        return plot.canvas()->grab().toImage();
    }
    // Rounds the transformed positions to the nearest pixel column and row.
    QPoint pixel(double x, double y) const {
        return QPoint(int(std::lround(plot.transform(QwtPlot::xBottom, x))),
                      int(std::lround(plot.transform(QwtPlot::yLeft, y))));
    }
    // Whether any pixel of the column at x, between the two y values, is not white.
    bool painted(const QImage& image, double x, double y_low, double y_high) const {
        const QPoint top = pixel(x, y_high);
        const QPoint bottom = pixel(x, y_low);
        // A higher y maps to a smaller row, so the walk goes from y_high's row down to y_low's
        // row, all in the column of x.
        for (int row = top.y(); row <= bottom.y(); ++row)
            if (image.pixelColor(top.x(), row) != QColor(Qt::white))
                return true;
        return false;
    }

    WhitePlot plot;
    SpectrumCurve curve;
};

// The bounds are inclusive. The 1e-9 slack keeps accumulated rounding from dropping the last
// value, e.g. range(250, 950, 0.5) gives 1401 values.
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
    void thinLineColoursWhatQwtWould_data();
    void thinLineColoursWhatQwtWould();
};

void SpectrumCurveTest::nonFiniteSamplesLeaveGaps_data() {
    QTest::addColumn<double>("gap");
    QTest::addColumn<bool>("filled");
    QTest::addColumn<double>("pen");
    // 2 pens × 2 looks × 3 kinds of non-finite value give 12 rows.
    for (const double pen : {1.0, 2.0}) {
        for (const bool filled : {false, true}) {
            const char* look = filled ? "filled" : "line";
            QTest::addRow("not-a-number, %s, pen %g", look, pen) << NaN << filled << pen;
            QTest::addRow("+infinity, %s, pen %g", look, pen) << INF << filled << pen;
            QTest::addRow("-infinity, %s, pen %g", look, pen) << -INF << filled << pen;
        }
    }
}

// Samples 3 to 5 are not finite: nothing is drawn between x = 2 and x = 6, neither a line nor a
// fill, while both finite runs are drawn.
void SpectrumCurveTest::nonFiniteSamplesLeaveGaps() {
    QFETCH(double, gap);
    QFETCH(bool, filled);
    QFETCH(double, pen);
    Canvas canvas(0.0, 9.0, -2.0, 2.0);
    canvas.curve.setPen(Qt::black, pen);
    if (filled)
        canvas.curve.setBrush(Qt::red);
    // x = 3, 4 and 5 are non-finite, so the nearest finite neighbours are at 2 and 6. The checked
    // columns 2.5, 4.0 and 5.5 lie between them.
    canvas.curve.setSamples(range(0, 9, 1), {1, 1, 1, gap, gap, gap, 1, 1, 1, 1});
    const QImage image = canvas.render();

    for (const double x : {2.5, 4.0, 5.5})
        QVERIFY2(!canvas.painted(image, x, -1.9, 1.9), qPrintable(QString::number(x)));
    for (const double x : {1.0, 7.5}) {
        // The line at y = 1 must be drawn on both finite runs.
        QVERIFY(canvas.painted(image, x, 0.9, 1.1));
        // The fill lies between the curve and 0 and nowhere else.
        QCOMPARE(canvas.painted(image, x, 0.3, 0.7), filled);
        // Neither the line nor the fill may appear below the baseline.
        QVERIFY(!canvas.painted(image, x, -1.9, -0.3));
    }
}

void SpectrumCurveTest::boundsCoverFiniteSamplesOnly_data() {
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<bool>("finite");
    // x spans 1 to 3 and y spans -1 to 5, giving QRectF(1, -1, 2, 6).
    QTest::newRow("all finite") << QVector<double>{1, 2, 3} << QVector<double>{5, -1, 2}
                                << QRectF(1, -1, 2, 6) << true;
    // Only (2, 4) and (4, 2) are finite, so the bounds are x 2 to 4 and y 2 to 4.
    QTest::newRow("infinite and not-a-number values")
        << QVector<double>{1, 2, 3, 4, 5} << QVector<double>{INF, 4, NaN, 2, -INF}
        << QRectF(2, 2, 2, 2) << true;
    // The point with a NaN wavelength is dropped together with its y of 100, leaving y from 4 to
    // 6.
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
    // Wavelengths outside the band take the colour of the nearer end.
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
    Canvas canvas(x_min, x_max, -1.0, 2.0);
    canvas.curve.setBrush(SpectrumCurve::visibleBand());
    // A flat line at 1 over all 1401 samples, filled down to 0 across the whole axis.
    canvas.curve.setSamples(range(250, 950, 0.5), QVector<double>(1401, 1.0));
    const QImage image = canvas.render();

    // y = 0.5 is inside the fill, halfway between the baseline and the line.
    const QColor seen = image.pixelColor(canvas.pixel(wavelength, 0.5));
    const Rgb expected = VisibleSpectrum::wavelength_to_rgb(colour_of).toRgb();
    // Up to 6 per channel allows for rounding in the gradient.
    const auto near = [](int a, int b) { return std::abs(a - b) <= 6; };
    QVERIFY2(near(seen.red(), expected.red) && near(seen.green(), expected.green) &&
                 near(seen.blue(), expected.blue),
             qPrintable(QStringLiteral("seen %1, expected %2").arg(seen.name(), expected.text())));
}

void SpectrumCurveTest::thinLineColoursWhatQwtWould_data() {
    QTest::addColumn<QVector<double>>("x");
    QTest::addColumn<QVector<double>>("y");
    QTest::addColumn<QRectF>("shown");

    // Many samples per pixel column: noise with tall narrow lines.
    QVector<double> x = range(0, 3693, 1);
    QVector<double> y;
    for (int i = 0; i < x.size(); ++i)
        y << 0.05 * std::sin(i * 1.7) + ((i % 700) == 350 ? 1.5 : 0.0) +
                 std::exp(-0.5 * std::pow((i - 2000) / 3.0, 2));
    QTest::newRow("dense lamp spectrum") << x << y << QRectF(0, -0.2, 3693, 2.0);
    // 1990 to 2010 covers only the peak, so neighbouring samples land many pixels apart.
    QTest::newRow("zoomed in: samples many pixels apart") << x << y << QRectF(1990, -0.2, 20, 1.4);
    // The y range -0.1 to 0.2 puts the peak and spikes far above the canvas.
    QTest::newRow("values far beyond the canvas") << x << y << QRectF(1900, -0.1, 200, 0.3);
    QTest::newRow("steep zigzag") << range(0, 40, 1)
                                  << QVector<double>{0,  5,  -5, 4,  -4, 3,  -3, 2,  -2, 1,  -1,
                                                     0,  0,  0,  5,  5,  5,  -5, -5, -5, 0,  1,
                                                     2,  3,  4,  5,  4,  3,  2,  1,  0,  -1, -2,
                                                     -3, -4, -5, -4, -3, -2, -1, 0}
                                  << QRectF(0, -6, 40, 12);
    // The line runs right, then back left over the same columns at another height.
    QVector<double> there = range(0, 100, 0.1);
    QVector<double> back = there;
    std::reverse(back.begin(), back.end());
    QVector<double> heights(there.size(), 1.0);
    heights << QVector<double>(back.size(), -1.0);
    QTest::newRow("turning back, dense") << there + back << heights << QRectF(-1, -2, 102, 4);
    QTest::newRow("turning back, sparse")
        << QVector<double>{0, 10, 20, 30, 20, 10, 0} << QVector<double>{1, 1, 1, 0, -1, -1, -1}
        << QRectF(-1, -2, 32, 4);
}

// The fast drawing of a 1-pixel line colours what Qwt's own drawing of the same samples colours,
// give or take one pixel: nothing missing, nothing extra (such as the space between two passes).
void SpectrumCurveTest::thinLineColoursWhatQwtWould() {
    QFETCH(QVector<double>, x);
    QFETCH(QVector<double>, y);
    QFETCH(QRectF, shown);
    // QRectF's top() is its smaller y and bottom() its larger, e.g. QRectF(0, -0.2, 3693, 2.0)
    // shows y from -0.2 to 1.8.
    Canvas ours(shown.left(), shown.right(), shown.top(), shown.bottom());
    ours.curve.setPen(Qt::black, 1.2);
    ours.curve.setSamples(x, y);
    const QImage fast = ours.render();

    Canvas qwt(shown.left(), shown.right(), shown.top(), shown.bottom());
    QwtPlotCurve reference;
    reference.setPen(Qt::black, 1.0);
    reference.setSamples(x, y);
    reference.attach(&qwt.plot);
    qwt.plot.replot();
    const QImage expected = qwt.plot.canvas()->grab().toImage();
    // The pixel-by-pixel comparison needs both images to be the same size.
    QCOMPARE(fast.size(), expected.size());

    const auto painted = [](const QImage& image, int col, int row) {
        // Positions outside the image count as unpainted, so edge pixels can be checked without
        // bounds errors.
        return col >= 0 && row >= 0 && col < image.width() && row < image.height() &&
               image.pixelColor(col, row) != QColor(Qt::white);
    };
    // Every coloured pixel of one image has a coloured pixel at most one step away in the other.
    const auto covered = [&](const QImage& from, const QImage& in, const char* what) {
        int count = 0;
        for (int row = 0; row < from.height(); ++row) {
            for (int col = 0; col < from.width(); ++col) {
                if (!painted(from, col, row))
                    continue;
                ++count;
                bool near = false;
                for (int dr = -1; dr <= 1 && !near; ++dr)
                    for (int dc = -1; dc <= 1 && !near; ++dc)
                        near = painted(in, col + dc, row + dr);
                if (!near)
                    return QStringLiteral("%1 pixel (%2, %3) has no neighbour")
                        .arg(QLatin1String(what))
                        .arg(col)
                        .arg(row);
            }
        }
        // An empty drawing fails, so a blank image cannot pass the check vacuously.
        return count > 0 ? QString() : QStringLiteral("%1 drawing is empty").arg(what);
    };
    // Every Qwt pixel must have a nearby pixel in the fast drawing, so nothing is missing.
    const QString missing = covered(expected, fast, "Qwt");
    QVERIFY2(missing.isEmpty(), qPrintable(missing));
    // The reverse direction catches pixels that only the fast drawing colours.
    const QString extra = covered(fast, expected, "fast");
    QVERIFY2(extra.isEmpty(), qPrintable(extra));
}

QTEST_MAIN(SpectrumCurveTest)
#include "SpectrumCurveTest.moc"
