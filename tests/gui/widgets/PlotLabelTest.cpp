/*
 * Checks on which side of its anchor point PlotLabel draws its red text. Each row sets up a
 * WhitePlot with both axes fixed to 0 to 100, anchors the label at (50, y), replots and grabs the
 * canvas. The row then counts red pixels left of, above and below the anchor's pixel. A label
 * placed Above with no room left at the top must hang below the point instead.
 */
#include "widgets/PlotLabel.h"
#include "widgets/WhitePlot.h"

#include <QImage>
#include <QtTest>
#include <qwt_plot_canvas.h>

#include <cmath>

class PlotLabelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void standsOrHangs_data();
    void standsOrHangs();
};

void PlotLabelTest::standsOrHangs_data() {
    QTest::addColumn<int>("place");
    QTest::addColumn<double>("y");
    QTest::addColumn<bool>("above");
    QTest::addColumn<QString>("background");
    const auto above = int(PlotLabel::Place::Above);
    const auto below = int(PlotLabel::Place::Below);
    QTest::newRow("above, with room") << above << 50.0 << true << "white";
    // y = 99 on a 0 to 100 axis leaves no room for the text above the point.
    QTest::newRow("above, at the top: hangs instead") << above << 99.0 << false << "white";
    QTest::newRow("below") << below << 50.0 << false << "white";
    // A dark canvas and label backing check that the red pixel count does not depend on a white
    // background.
    QTest::newRow("below, dark backing") << below << 50.0 << false << "#252525";
}

// The label's text lies wholly on one side of its point: above it when it stands and fits, below
// it otherwise; the left edge is at the point either way.
void PlotLabelTest::standsOrHangs() {
    QFETCH(int, place);
    QFETCH(double, y);
    QFETCH(bool, above);
    QFETCH(QString, background);
    WhitePlot plot(QStringLiteral("Wavelength"), QStringLiteral("nm"), QStringLiteral("Counts"));
    plot.resize(400, 300);
    plot.setCanvasBackground(QColor(background));
    plot.setAxisScale(QwtPlot::xBottom, 0.0, 100.0);
    plot.setAxisScale(QwtPlot::yLeft, 0.0, 100.0);
    PlotLabel label(QStringLiteral("508.4"), Qt::red, QColor(background),
                    static_cast<PlotLabel::Place>(place));
    label.setValue(50.0, y);
    label.attach(&plot);
    plot.replot();
    const QImage image = plot.canvas()->grab().toImage();
    // Maps the anchor from plot coordinates to canvas pixels, which are the coordinates of the
    // grabbed image.
    const int px = int(std::lround(plot.transform(QwtPlot::xBottom, 50.0)));
    const int py = int(std::lround(plot.transform(QwtPlot::yLeft, y)));

    int reds_above = 0;
    int reds_below = 0;
    int reds_left = 0;
    for (int row = 0; row < image.height(); ++row) {
        for (int col = 0; col < image.width(); ++col) {
            const QColor seen = image.pixelColor(col, row);
            // Only strongly red, low-green pixels count, so background pixels are never counted.
            if (seen.red() < 150 || seen.green() > 100)
                continue;
            // One column of slack on the left allows for antialiasing at the text's left edge.
            if (col < px - 1)
                ++reds_left;
            else if (row < py)
                ++reds_above;
            else
                ++reds_below;
        }
    }
    QCOMPARE(reds_left, 0);
    // Guards against a pass in which the label drew nothing.
    QVERIFY(reds_above + reds_below > 0);
    QCOMPARE(reds_above > 0, above);
    QCOMPARE(reds_below > 0, !above);
}

QTEST_MAIN(PlotLabelTest)
#include "PlotLabelTest.moc"
