/*
 * Qt Test suite for the plot display-properties panel. It checks each checkbox's text, tooltip and
 * grid cell, the two group boxes and cursor labels, and the order of the panel's checkbox list. It
 * also checks what clicking each box does to the presenter's flag map, the plot's grid item, axis
 * autoscale and curve fills. Layout tests build a bare panel, while behaviour tests go through the
 * Window helper, which builds a whole MainWindow. init clears the stored "Plot Properties"
 * settings group before every test, so flags written by one test cannot check boxes at the start
 * of the next.
 */
#include "views/PlotDisplayPropertiesView.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/StartupDialog.h"
#include "views/SpectrometerPlotView.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSettings>
#include <QtTest>
#include <qwt_plot_grid.h>

namespace {

// Both the wavelength table and every dataset built by addCurve are sized by this count.
constexpr int PIXELS = 16;

// The main window as it comes up without a device, with a wavelength table for its curves.
struct Window {
    Window() {
        // The window is set up first and the table filled afterwards.
        initUIWithoutConnecting(window);
        // Pixel i gets 400 + 20·i, so pixel 0 sits at 400, pixel 1 at 420 and pixel 15 at 700.
        for (int i = 0; i < PIXELS; ++i)
            window.spectrometer->wavelengths << 400.0 + 20.0 * i;
    }

    // The panel and presenter are reached through the window's plot view, so these return the
    // objects the window itself wired up.
    PlotDisplayPropertiesView* panel() const { return window.plot_view()->plot_properties_view; }
    SpectrometerPlotPresenter* plot() const { return window.plot_view()->presenter; }
    // Looks the box up by object name, which is how the data rows name them; a wrong name yields
    // null.
    QCheckBox* box(const QString& name) const { return panel()->findChild<QCheckBox*>(name); }
    // A new curve at the end of the plot, every value `level`.
    void addCurve(double level) const {
        // The index is the current curve count, so the new curve goes last: with two curves
        // present it gets index 2.
        const int index = int(plot()->plotDataItems().size());
        // Every dataset has the same colour and PIXELS copies of the level, matching the length of
        // the wavelength table.
        plot()->addPlotDataItem(Workspace::Dataset{Rgb{10, 20, 30}, QVector<double>(PIXELS, level)},
                                index, true, false);
    }
    // Which curves carry a fill, in plot order.
    QList<bool> filled() const {
        QList<bool> result;
        for (const auto& entry : plot()->plotDataItems())
            result << (entry.plot->brush().style() != Qt::NoBrush);
        return result;
    }

    // Being a member with an initializer, the window exists before the constructor body runs and
    // fills its table.
    MainWindow window{nullptr};
};

// Where a widget sits in a grid layout: row, column, row span, column span.
QList<int> placeOf(QGridLayout* grid, QWidget* widget) {
    // indexOf gives -1 for a widget outside this grid; the empty list returned then makes a place
    // comparison fail instead of reading a bogus position.
    const int index = grid->indexOf(widget);
    if (index < 0)
        return {};
    int row = 0, column = 0, rows = 0, columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    return {row, column, rows, columns};
}

} // namespace

// The display-properties panel: its switches and read-out, and what each switch changes on the
// spectrum plot.
class PlotDisplayPropertiesViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void switchesHaveTheirTextsAndPlaces_data();
    void switchesHaveTheirTextsAndPlaces();
    void panelFramesSwitchesAndCursor();
    void switchesAreListedInReadingOrder();
    void switchesSetThePlotFlags_data();
    void switchesSetThePlotFlags();
    void gridSwitchShowsAndHidesTheGrid();
    void autoscaleSwitchFollowsTheAxes();
    void bandGoesOnTheLastCurveAndComesOffEveryCurve();
    void storedFlagsCheckTheSwitchesAtStart_data();
    void storedFlagsCheckTheSwitchesAtStart();
    void screenshot();
};

// Runs once before all test functions.
void PlotDisplayPropertiesViewTest::initTestCase() {
    QuorixResources::init();
}

void PlotDisplayPropertiesViewTest::init() {
    // Runs before every test function and every data row, so each starts with no stored plot
    // flags.
    QSettings().remove(QStringLiteral("Plot Properties"));
}

void PlotDisplayPropertiesViewTest::switchesHaveTheirTextsAndPlaces_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");
    // Each place is {row, column, row span, column span} as placeOf returns it.
    QTest::addColumn<QList<int>>("place");

    QTest::newRow("Autoscale") << "autorange_checkbox"
                               << "Autoscale"
                               << "Automatically scale the plot axes to the latest spectrum"
                               << QList<int>{0, 0, 1, 1};
    QTest::newRow("Grid") << "show_grid_checkbox"
                          << "Grid"
                          << "Show grid on the plot" << QList<int>{0, 1, 1, 1};
    QTest::newRow("Peaks") << "find_peaks_checkbox"
                           << "Peaks"
                           << "Show peaks on the plot" << QList<int>{0, 2, 1, 1};
    QTest::newRow("Widths")
        << "widths_checkbox"
        << "Widths"
        << "Show peak widths on the plot. Each width is read between the whole pixels its "
           "half-height crossings fall in, so it steps by one pixel's spacing."
        << QList<int>{1, 2, 1, 1};
    // Spectrum Colours takes row 1 across columns 0 and 1, leaving column 2 of that row to Widths.
    QTest::newRow("Spectrum Colours")
        << "show_spectrum_checkbox"
        << "Spectrum Colours"
        << "Show spectrum colours on the plot" << QList<int>{1, 0, 1, 2};
}

void PlotDisplayPropertiesViewTest::switchesHaveTheirTextsAndPlaces() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(QList<int>, place);

    // A panel with no parent and no presenter shows only its built-in defaults, which is why every
    // box must start unchecked.
    PlotDisplayPropertiesView panel(nullptr);
    auto* box = panel.findChild<QCheckBox*>(name);
    QVERIFY(box);
    QCOMPARE(box->text(), text);
    QCOMPARE(box->toolTip(), toolTip);
    QVERIFY(!box->isChecked());
    QCOMPARE(box->parentWidget(), panel.show_groupbox);
    QCOMPARE(placeOf(qobject_cast<QGridLayout*>(panel.show_groupbox->layout()), box), place);
}

void PlotDisplayPropertiesViewTest::panelFramesSwitchesAndCursor() {
    PlotDisplayPropertiesView panel(nullptr);
    auto* outer = qobject_cast<QGridLayout*>(panel.layout());
    QVERIFY(outer);
    QCOMPARE(outer->contentsMargins(), QMargins(5, 0, 5, 0));
    // The outer grid's column 1 is where the cursor group box sits.
    QCOMPARE(outer->columnMinimumWidth(1), 90);
    QCOMPARE(panel.show_groupbox->title(), QStringLiteral("Plot Properties"));
    QCOMPARE(panel.cursor_pos_groupbox->title(), QStringLiteral("Cursor"));
    QCOMPARE(placeOf(outer, panel.show_groupbox), (QList<int>{0, 0, 1, 1}));
    QCOMPARE(placeOf(outer, panel.cursor_pos_groupbox), (QList<int>{0, 1, 1, 1}));

    auto* cursor = qobject_cast<QGridLayout*>(panel.cursor_pos_groupbox->layout());
    QVERIFY(cursor);
    QCOMPARE(panel.x_pos_label->text(), QStringLiteral("X:"));
    QCOMPARE(panel.y_pos_label->text(), QStringLiteral("Y:"));
    QCOMPARE(placeOf(cursor, panel.x_pos_label), (QList<int>{0, 0, 1, 1}));
    QCOMPARE(placeOf(cursor, panel.y_pos_label), (QList<int>{1, 0, 1, 1}));
}

void PlotDisplayPropertiesViewTest::switchesAreListedInReadingOrder() {
    PlotDisplayPropertiesView panel(nullptr);
    // The list order differs from the grid order: peaks, widths, grid, autoscale, then spectrum
    // colours.
    QCOMPARE(panel.checkboxes,
             (QList<QCheckBox*>{panel.find_peaks_checkbox, panel.widths_checkbox,
                                panel.show_grid_checkbox, panel.autorange_checkbox,
                                panel.show_spectrum_checkbox}));
}

void PlotDisplayPropertiesViewTest::switchesSetThePlotFlags_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("key");

    QTest::newRow("Autoscale") << "autorange_checkbox"
                               << "autorange";
    QTest::newRow("Grid") << "show_grid_checkbox"
                          << "show_grid";
    QTest::newRow("Peaks") << "find_peaks_checkbox"
                           << "show_peaks";
    QTest::newRow("Widths") << "widths_checkbox"
                            << "show_widths";
    QTest::newRow("Spectrum Colours") << "show_spectrum_checkbox"
                                      << "show_spectrum";
}

void PlotDisplayPropertiesViewTest::switchesSetThePlotFlags() {
    QFETCH(QString, name);
    QFETCH(QString, key);

    Window window;
    QCheckBox* box = window.box(name);
    QVERIFY(box);
    QVERIFY(!box->isChecked());
    // The -1 default tells a missing key from a zero flag, so this passes only if the key exists
    // and is 0.
    QCOMPARE(window.plot()->plot_properties.value(key, -1), 0);

    box->click();
    QVERIFY(box->isChecked());
    // Here the default is 0, so a missing key fails just as an unset flag would.
    QVERIFY(window.plot()->plot_properties.value(key, 0) != 0);
    // The presenter holds the box while it works and gives it back.
    QVERIFY(box->isEnabled());
    // No other flag moves.
    for (const QString& other : window.plot()->plot_properties.keys())
        if (other != key)
            QCOMPARE(window.plot()->plot_properties.value(other), 0);

    // A second click must clear the flag back to exactly 0 and leave the box enabled again.
    box->click();
    QVERIFY(!box->isChecked());
    QCOMPARE(window.plot()->plot_properties.value(key, -1), 0);
    QVERIFY(box->isEnabled());
}

void PlotDisplayPropertiesViewTest::gridSwitchShowsAndHidesTheGrid() {
    Window window;
    WhitePlot* plot = window.window.plot_view()->plot_window;
    // Counts the grid items attached to the plot; the tests expect zero or one.
    const auto grids = [plot] { return plot->itemList(QwtPlotItem::Rtti_PlotGrid).size(); };
    QCOMPARE(grids(), 0);
    window.panel()->show_grid_checkbox->click();
    QCOMPARE(grids(), 1);
    window.panel()->show_grid_checkbox->click();
    QCOMPARE(grids(), 0);
}

void PlotDisplayPropertiesViewTest::autoscaleSwitchFollowsTheAxes() {
    Window window;
    WhitePlot* plot = window.window.plot_view()->plot_window;
    // setChecked changes the state without emitting clicked, so this checks that both axes follow
    // a plain state change.
    window.panel()->autorange_checkbox->setChecked(true);
    QVERIFY(plot->axisAutoScale(QwtPlot::yLeft));
    QVERIFY(plot->axisAutoScale(QwtPlot::xBottom));
    window.panel()->autorange_checkbox->setChecked(false);
    QVERIFY(!plot->axisAutoScale(QwtPlot::yLeft));
    QVERIFY(!plot->axisAutoScale(QwtPlot::xBottom));
}

void PlotDisplayPropertiesViewTest::bandGoesOnTheLastCurveAndComesOffEveryCurve() {
    Window window;
    // Levels 100 and 200 make the two curves distinct; neither has a fill yet.
    window.addCurve(100.0);
    window.addCurve(200.0);
    QCOMPARE(window.filled(), (QList<bool>{false, false}));

    // No row is selected: the band goes on the last curve.
    window.panel()->show_spectrum_checkbox->click();
    QCOMPARE(window.filled(), (QList<bool>{false, true}));
    const QBrush band = window.plot()->plotDataItems().last().plot->brush();
    QCOMPARE(band.style(), Qt::LinearGradientPattern);
    // The last curve's brush must be the very band the presenter's curves object hands out.
    QCOMPARE(band, window.plot()->curves.band());

    // A curve that arrives while the colours are on gets the band too.
    window.addCurve(300.0);
    // The third curve is added while the colours are on, so it is filled as it arrives, next to
    // the second.
    QCOMPARE(window.filled(), (QList<bool>{false, true, true}));

    // Off takes it from every curve, also from those that got it earlier.
    window.panel()->show_spectrum_checkbox->click();
    // Switching off clears the fill from every curve, both the one filled by the click and the one
    // filled on arrival.
    QCOMPARE(window.filled(), (QList<bool>{false, false, false}));
}

void PlotDisplayPropertiesViewTest::storedFlagsCheckTheSwitchesAtStart_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("checked");
    // 2 is the value of Qt::Checked, 1 is a plain true; both must leave the boxes checked, and
    // only 0 leaves them clear.
    QTest::newRow("check state 2") << 2 << true;
    QTest::newRow("true") << 1 << true;
    QTest::newRow("false") << 0 << false;
}

void PlotDisplayPropertiesViewTest::storedFlagsCheckTheSwitchesAtStart() {
    QFETCH(int, stored);
    QFETCH(bool, checked);

    QSettings settings;
    settings.beginGroup(QStringLiteral("Plot Properties"));
    // Writes the same value under all five keys, so every box is expected in the same state.
    for (const char* key : {"show_peaks", "show_widths", "show_grid", "autorange", "show_spectrum"})
        settings.setValue(QLatin1String(key), stored);
    settings.endGroup();
    // Flushes the settings before the window is built, so the values are there when the window
    // reads them.
    settings.sync();

    Window window;
    // Each box also has to be enabled after start-up, not merely checked.
    for (QCheckBox* box : window.panel()->checkboxes) {
        QVERIFY2(box->isChecked() == checked, qPrintable(box->objectName()));
        QVERIFY2(box->isEnabled(), qPrintable(box->objectName()));
    }
    WhitePlot* plot = window.window.plot_view()->plot_window;
    // The stored show_grid flag alone decides whether the plot starts with a grid item.
    QCOMPARE(plot->itemList(QwtPlotItem::Rtti_PlotGrid).size(), checked ? 1 : 0);
}

void PlotDisplayPropertiesViewTest::screenshot() {
    // The folder comes from the environment; unset or empty skips the test instead of failing it.
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    Window window;
    window.window.showNormal();
    window.window.resize(1280, 760);
    // Waits until the window is exposed, so that grab paints real content.
    QVERIFY(QTest::qWaitForWindowExposed(&window.window));
    // Grid and spectrum colours are switched on so the pictures show them.
    window.panel()->show_grid_checkbox->setChecked(true);
    window.panel()->show_spectrum_checkbox->setChecked(true);
    const QImage light = window.panel()->grab().toImage();
    QVERIFY(light.save(QDir(folder).filePath(QStringLiteral("plot-properties-light.png"))));
    // The panel is grabbed once before and once after this action, giving one light and one dark
    // picture of it.
    window.window.toggle_dark_mode_action->trigger();
    const QImage dark = window.panel()->grab().toImage();
    QVERIFY(dark.save(QDir(folder).filePath(QStringLiteral("plot-properties-dark.png"))));
    // The whole window is grabbed while the action's effect is still on, before it is triggered a
    // second time.
    const QImage whole = window.window.grab().toImage();
    QVERIFY(whole.save(QDir(folder).filePath(QStringLiteral("plot-properties-window.png"))));
    window.window.toggle_dark_mode_action->trigger();
}

// Supplies main, which creates the application object and runs every private slot as a test; the
// .moc include below is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(PlotDisplayPropertiesViewTest)

#include "PlotDisplayPropertiesViewTest.moc"
