/*
 * Drives the main window with a simulated spectrometer through Qt Test slots, to check how the
 * spectrometer plot presenter draws spectra. The checks cover how many curves stay checked, curve
 * pens during and after a live run, and whether a frame result re-arms the device. They also cover
 * y autorange, peak and width overlays, theme colours, the visible-spectrum band, stored plot
 * flags and the pointer read-out. Most tests build a fresh Window, feed results by emitting the
 * device's update signal or triggering window actions, then inspect the presenter's curves and
 * overlay items, the workspace model and the plot widget. Helpers in the anonymous namespace build
 * sample data and pull marker labels and width lines out of overlay item lists so they can be
 * compared.
 */
#include "presenters/SpectrometerPlotPresenter.h"
#include "data/Spectrum.h"
#include "data/SpectrumFileRecord.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "numeric/SavitzkyGolay.h"
#include "numeric/SpectrometerPlotModel.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/PointerReadout.h"
#include "presenters/WorkspacePresenter.h"
#include "serial/COMObject.h"
#include "serial/SimulatedSerial.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ModalAnswerer.h"
#include "support/SimulatedWindow.h"
#include "support/StartupDialog.h"
#include "views/PeakFinderView.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SmoothingView.h"
#include "views/SpectrometerPlotView.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include "widgets/SpectrumListView.h"
#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSettings>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// Upper bound in milliseconds for the QTRY_ polls and signal waits on the simulated device; they
// return as soon as their condition holds, so the full wait is only spent when a check fails.
constexpr int WAIT_MS = 15000;
// NaN and the infinities feed the autorange rows, where y must fit only the finite values.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double INF = std::numeric_limits<double>::infinity();

// Returns count values first, first+step, first+2*step…; evenlySpaced(8, 400.0) gives 400 through
// 407, and a count of 0 gives an empty vector.
QVector<double> evenlySpaced(int count, double first, double step = 1.0) {
    QVector<double> values;
    for (int i = 0; i < count; ++i)
        values << first + i * step;
    return values;
}

// Baseline 0 with `count` spikes of 20000 counts, every 6 samples from sample 5.
QVector<double> spikes(int count) {
    // Sized 6*count+10 so the last spike, at index 6*count-1, still has ten zero samples after it;
    // for 20 spikes that is 130 samples with the last spike at 119.
    QVector<double> values(6 * count + 10, 0.0);
    for (int i = 0; i < count; ++i)
        values[5 + 6 * i] = 20000.0;
    return values;
}

// The main window without a device (the device's wavelengths given), or with the simulated
// spectrometer connected without pauses. Results reach the workspace as the device hands them
// over.
struct Window {
    explicit Window(const QVector<double>& device_wavelengths, bool connected = false) {
        // window is a member, so it is fully constructed before this body runs and hands it to
        // initWithSimulatedDevice.
        initWithSimulatedDevice(window, connected, device_wavelengths);
    }

    void result(const QVector<double>& values) const {
        // Emitting the device's own signal from the test reaches the same receivers as a real
        // result, with no serial exchange involved.
        emit spectrometer->update_ws_signal(values);
    }
    // Tests that count one workspace row per result call this first; atMostFiftyCurvesShow expects
    // as many rows as results after it.
    void keepAll() const { window.keep_spectra_action->trigger(); }
    QCheckBox* box(const char* name) const {
        // findChild returns nullptr when no checkbox in the panel has that object name.
        return plotView()->plot_properties_view->findChild<QCheckBox*>(QLatin1String(name));
    }

    SpectrometerPlotView* plotView() const { return window.plot_view(); }
    SpectrometerPlotPresenter* plot() const { return plotView()->presenter; }
    WhitePlot* widget() const { return plotView()->plot_window; }
    Workspace* workspace() const { return window.workspace_view()->workspace_model; }
    QStandardItemModel* model() const { return workspace()->list_view_model; }
    SpectrumListView* list() const { return window.workspace_view()->workspace_list_view(); }
    // Rows of plotDataItems line up with workspace rows in these tests, so the last item is the
    // newest result's curve.
    const SpectrumCurve& curve(int row) const { return *plot()->plotDataItems().at(row).plot; }
    // Reads each workspace row's check state from top to bottom; a partially checked row would
    // read as false.
    QList<bool> checks() const {
        QList<bool> list;
        for (int row = 0; row < model()->rowCount(); ++row)
            list << (model()->item(row)->checkState() == Qt::Checked);
        return list;
    }
    // Counts only curves attached to this plot widget; a detached curve reports another or no
    // plot, so with 53 rows this stays at 50 while plotDataItems has 53.
    int curvesOnPlot() const {
        int count = 0;
        for (const auto& entry : plot()->plotDataItems())
            count += entry.plot->plot() == widget() ? 1 : 0;
        return count;
    }
    QwtInterval yRange() const {
        // Recomputes the autoscaled axes from the attached items before the interval is read;
        // otherwise the interval could still be the one from before the last result.
        widget()->updateAxes();
        return widget()->axisInterval(QwtPlot::yLeft);
    }

    MainWindow window{nullptr};
    Spectrometer* const spectrometer = window.spectrometer;
};

// One text marker as found in an overlay; the equality below ignores colour, which
// themeRecoloursAxesAndMarkers checks on its own.
struct Label {
    QString text;
    QPointF position;
    QColor colour;
};

// Keeps only QwtPlotMarker items, in list order, so peak and width overlays can be compared as
// label sequences; curve items are skipped.
QList<Label> labels(const std::vector<std::unique_ptr<QwtPlotItem>>& items) {
    QList<Label> found;
    for (const auto& item : items)
        if (const auto* marker = dynamic_cast<const QwtPlotMarker*>(item.get()))
            found << Label{marker->label().text(), marker->value(), marker->label().color()};
    return found;
}

// Takes the first two samples of each curve item as one line; width lines are checked this way as
// two-point curves.
QList<QLineF> lines(const std::vector<std::unique_ptr<QwtPlotItem>>& items) {
    QList<QLineF> found;
    for (const auto& item : items)
        if (const auto* line = dynamic_cast<const QwtPlotCurve*>(item.get()))
            found << QLineF(line->sample(0), line->sample(1));
    return found;
}

// A floor of 1000 with a one-sample spike 15000 high at sample 12 and a broad peak 30000 high at
// sample 40: raw, both are peaks at the default prominence; smoothed over 20 points only the
// broad one stays, a little lower.
QVector<double> spikeAndBroadPeak() {
    QVector<double> values;
    for (int i = 0; i < 64; ++i)
        values << 1000.0 + 30000.0 * std::exp(-0.5 * std::pow((i - 40) / 5.0, 2));
    // Sample 12 lies 5.6 widths from the broad peak, where the Gaussian adds almost nothing, so it
    // ends near 16000.
    values[12] += 15000.0;
    return values;
}

// The peak and width labels as a peak search on `data` with the plot's conditions draws them.
QList<Label> overlayLabels(const SpectrometerPlotPresenter& plot, const QVector<double>& data,
                           const QVector<double>& wavelengths) {
    // Runs the model search with the presenter's current four conditions, so the expected labels
    // follow whatever the test set; the overlay is local and thrown away on return.
    const auto found = SpectrometerPlotModel::findPeaks(
        data, plot.peak_properties.value("height"), plot.peak_properties.value("threshold"),
        plot.peak_properties.value("prominence"), plot.peak_properties.value("width"));
    PeakOverlay overlay;
    overlay.showPeaks(data, wavelengths, found.peaks, Qt::black, Qt::white);
    overlay.showWidths(data, wavelengths, found.peaks, Qt::black, Qt::white);
    // Peak labels come first, then width labels, the same order that drawn() uses in
    // peaksAreFoundOnTheDrawnCurve.
    return labels(overlay.peak_items) + labels(overlay.width_items);
}

// Colour is left out, so QList<Label> comparisons match on text and position only; QPointF
// equality is fuzzy, so tiny rounding in positions still matches.
bool operator==(const Label& a, const Label& b) {
    return a.text == b.text && a.position == b.position;
}

// A loaded-file record with flat intensity `level` and zero background and reference, all as long
// as the wavelengths; its Colour entry is what loadedSpectrumUsesItsOwnWavelengths expects back as
// the pen 12, 200, 45.
SpectrumFileRecord fileRecord(const QVector<double>& wavelengths, double level) {
    SpectrumFileRecord record;
    record.Wavelength = wavelengths;
    record.Intensity = QVector<double>(wavelengths.size(), level);
    record.bg_data = QVector<double>(wavelengths.size(), 0.0);
    record.ref_data = QVector<double>(wavelengths.size(), 0.0);
    record.metadata = {
        {QStringLiteral("Name"), QStringLiteral("Neon lamp")},
        {QStringLiteral("Timestamp"), QStringLiteral("2024-Mar-05 14:03:09")},
        {QStringLiteral("Device"), QStringLiteral("Spectrometer (ttyUSB0)")},
        {QStringLiteral("Comments"), QString()},
        {QStringLiteral("Colour"), QStringLiteral("(12: 200: 45)")},
        {QStringLiteral("Integration Time (ms)"), QStringLiteral("100.0")},
        {QStringLiteral("Accumulation Number"), QStringLiteral("1")},
        {QStringLiteral("Averaging Number"), QStringLiteral("1")},
        {QStringLiteral("Delay Time"), QStringLiteral("0")},
        {QStringLiteral("Trigger Mode"), QStringLiteral("Internal")},
        {QStringLiteral("Measurement Type"), QStringLiteral("Intensity")},
    };
    return record;
}

} // namespace

// Qt Test runs each private slot as a test; a slot named X_data supplies rows for X, which runs
// once per row and reads them with QFETCH.
class SpectrometerPlotPresenterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Called once, before the first test function.
    void initTestCase() { QuorixResources::init(); }
    // Runs before every test function and every data row; clearing QSettings makes each Window
    // start from defaults, which the "missing" row of storedFlagsReadAsOn relies on.
    void init() { QSettings().clear(); }

    void atMostFiftyCurvesShow_data();
    void atMostFiftyCurvesShow();
    void continuousCurvesAreRedUntilStop();
    void aLiveRunShowsItsNewestSpectrumWhenItStops();
    void continuationAfterAFrame_data();
    void continuationAfterAFrame();
    void loadedSpectrumUsesItsOwnWavelengths();
    void autorangeFitsTheNewestFiniteValues_data();
    void autorangeFitsTheNewestFiniteValues();
    void autorangeOffLeavesTheView();
    void tooManyPeaksAreRefused_data();
    void tooManyPeaksAreRefused();
    void widthsUseWholeSampleCrossings_data();
    void widthsUseWholeSampleCrossings();
    void peaksAreFoundOnTheDrawnCurve();
    void themeRecoloursAxesAndMarkers_data();
    void themeRecoloursAxesAndMarkers();
    void bandFollowsTheSelection();
    void storedFlagsReadAsOn_data();
    void storedFlagsReadAsOn();
    void pointerTexts_data();
    void pointerTexts();
    void pointerReadOutFollowsTheMouse();
    void screenshot();
};

// --- curves --------------------------------------------------------------------------------------

void SpectrometerPlotPresenterTest::atMostFiftyCurvesShow_data() {
    QTest::addColumn<int>("rows");
    QTest::newRow("50 checked rows stay") << 50;
    QTest::newRow("a 51st unchecks the topmost") << 51;
    QTest::newRow("a 53rd unchecks the three topmost") << 53;
}

void SpectrometerPlotPresenterTest::atMostFiftyCurvesShow() {
    QFETCH(int, rows);
    // Each result is flat at i+1, so rows differ by level.
    Window w(evenlySpaced(8, 400.0));
    w.keepAll();
    for (int i = 0; i < rows; ++i)
        w.result(QVector<double>(8, i + 1.0));

    QList<bool> expected;
    // Only the newest 50 stay checked: with 53 rows, rows 0 to 2 are false and 3 to 52 true, since
    // 3 >= 53-50.
    for (int row = 0; row < rows; ++row)
        expected << (row >= rows - 50);
    QCOMPARE(w.checks(), expected);
    // Both the presenter's visible count and the curves actually attached must stay at 50, while
    // every row keeps its plot item.
    QCOMPARE(w.plot()->visible_plots_no, 50);
    QCOMPARE(w.curvesOnPlot(), 50);
    QCOMPARE(w.plot()->plotDataItems().size(), rows);
}

void SpectrometerPlotPresenterTest::continuousCurvesAreRedUntilStop() {
    Window w({}, true);
    QSignalSpy spectra(w.spectrometer, &Spectrometer::update_ws_signal);
    w.window.continuous_data_action->trigger();
    // Waits for at least two results, so a curve exists before its pen is read.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 2, WAIT_MS);
    // The newest curve of a running continuous acquisition is drawn pure red.
    QCOMPARE(w.curve(w.plot()->plotDataItems().size() - 1).pen().color(), QColor(255, 0, 0));
    QCOMPARE(w.curve(0).pen().widthF(), SpectrometerPlotPresenter::PEN_WIDTH);

    w.window.stop_data_action->trigger();
    // Stopping ends the device's task some time after the action; the final pen is read only once
    // taskActive() is false.
    QTRY_VERIFY_WITH_TIMEOUT(!w.spectrometer->taskActive(), WAIT_MS);
    const int last = w.plot()->plotDataItems().size() - 1;
    // After stopping, the newest curve takes the colour stored on its workspace spectrum.
    const Rgb colour = w.workspace()->getSpectrum(last)->colour();
    QCOMPARE(w.curve(last).pen().color(), QColor(colour.red, colour.green, colour.blue));
    QCOMPARE(w.curve(last).pen().widthF(), SpectrometerPlotPresenter::PEN_WIDTH);
}

// During a live run the list, the toolbox and the peak labels follow the spectra at their own
// pace; once the run has stopped they all show the newest spectrum, and every spectrum of the
// run is a row.
void SpectrometerPlotPresenterTest::aLiveRunShowsItsNewestSpectrumWhenItStops() {
    Window w({}, true);
    w.keepAll();
    w.box("find_peaks_checkbox")->setChecked(true);
    QSignalSpy spectra(w.spectrometer, &Spectrometer::update_ws_signal);
    w.window.continuous_data_action->trigger();
    // At least twenty results arrive before Stop, so the list and the overlay have to catch up
    // afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 20, WAIT_MS);
    w.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.spectrometer->taskActive(), WAIT_MS);
    // The spy counted every result emitted during the run, and each one must be a row.
    QCOMPARE(w.model()->rowCount(), spectra.count());
    const int newest = w.model()->rowCount() - 1;
    QCOMPARE(w.list()->currentIndex().row(), newest);
    // The display catches up within a few of its own intervals.
    QTRY_VERIFY_WITH_TIMEOUT(w.list()->updatesEnabled(), WAIT_MS);
    QTRY_COMPARE_WITH_TIMEOUT(w.window.toolbox_view()->spectrum_name_edit->text(),
                              w.workspace()->getSpectrum(newest)->name(), WAIT_MS);
    // The peak labels are those of the newest spectrum, the one drawn.
    QTRY_VERIFY_WITH_TIMEOUT(!w.plot()->overlay.peak_items.empty(), WAIT_MS);
    // Reruns the search on the newest row's raw data with the presenter's conditions and compares
    // counts only.
    const auto found = SpectrometerPlotModel::findPeaks(
        w.workspace()->getSpectrum(newest)->data(), w.plot()->peak_properties.value("height"),
        w.plot()->peak_properties.value("threshold"), w.plot()->peak_properties.value("prominence"),
        w.plot()->peak_properties.value("width"));
    QCOMPARE(int(w.plot()->overlay.peak_items.size()), int(found.peaks.size()));
}

void SpectrometerPlotPresenterTest::continuationAfterAFrame_data() {
    QTest::addColumn<bool>("stopped");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<bool>("reads");
    // Columns are stopped, complete, continuous, reads: an incomplete frame with no Stop in
    // single-shot mode makes the device read on.
    QTest::newRow("frame within a spectrum reads on") << false << false << false << true;
    QTest::newRow("late frame after Stop") << true << false << true << false;
    QTest::newRow("late spectrum after Stop") << true << true << true << false;
    QTest::newRow("single shot complete") << false << true << false << false;
}

// A curve created from a frame result re-arms the device unless the user stopped or a single
// shot is complete.
void SpectrometerPlotPresenterTest::continuationAfterAFrame() {
    QFETCH(bool, stopped);
    QFETCH(bool, complete);
    QFETCH(bool, continuous);
    QFETCH(bool, reads);
    Window w({}, true);
    QVERIFY(!w.spectrometer->taskActive());
    // The presenter's and the device's stop flags get the same value, so the row's Stop state
    // holds wherever it is read.
    w.window.main_window_presenter->stop_clicked = stopped;
    w.spectrometer->stop_clicked = stopped;
    w.spectrometer->is_continuous = continuous;
    // data_received carries the row's "complete" value into the device.
    w.spectrometer->data_received = complete;

    // One value per device wavelength at 100 counts; a curve must appear whatever the row.
    w.result(QVector<double>(w.spectrometer->wavelengths.size(), 100.0));
    QCOMPARE(w.plot()->plotDataItems().size(), 1);
    // taskActive() right after the result tells whether the device was re-armed.
    QCOMPARE(w.spectrometer->taskActive(), reads);

    // Ends any read the result started, so the next row starts idle, as checked at its start.
    w.spectrometer->stopDataStream();
    QTRY_VERIFY_WITH_TIMEOUT(!w.spectrometer->taskActive(), WAIT_MS);
}

void SpectrometerPlotPresenterTest::loadedSpectrumUsesItsOwnWavelengths() {
    Window w(evenlySpaced(16, 400.0));
    w.keepAll();
    // The device result covers wavelengths 400 to 415 at intensity 1.
    w.result(QVector<double>(16, 1.0));
    // A file spectrum from 700 nm in 2 nm steps at level 7 becomes the second row.
    QVERIFY(w.window.workspace_view()->workspace_view_presenter->updateWorkspace(
        fileRecord(evenlySpaced(16, 700.0, 2.0), 7.0)));

    // Sample 3 of the device curve is at 400+3 = 403 nm; of the file curve at 700+3*2 = 706 nm, so
    // each curve uses its own x values.
    QCOMPARE(w.curve(0).sample(3), QPointF(403.0, 1.0));
    QCOMPARE(w.curve(1).sample(3), QPointF(706.0, 7.0));
    QCOMPARE(w.curve(1).pen().color(), QColor(12, 200, 45));
    // The x range follows both curves.
    w.widget()->updateAxes();
    const QwtInterval x = w.widget()->axisInterval(QwtPlot::xBottom);
    // The file wavelengths end at 700+15*2 = 730, and the device ones start at 400.
    QVERIFY(x.minValue() <= 400.0 && x.maxValue() >= 730.0);
}

// --- autorange -----------------------------------------------------------------------------------

void SpectrometerPlotPresenterTest::autorangeFitsTheNewestFiniteValues_data() {
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    // Finite range 5 to 40 in the plain row.
    QTest::newRow("plain") << QVector<double>{5, 10, 20, 40, 10, 5, 5, 5} << 5.0 << 40.0;
    // With both infinities dropped, the finite values run from 0.5 to 2.0.
    QTest::newRow("infinite absorbance")
        << QVector<double>{0.5, INF, 2.0, 1.0, -INF, 1.5, 1.0, 0.5} << 0.5 << 2.0;
    QTest::newRow("not-a-number values")
        << QVector<double>{NaN, -3, 2, NaN, 7, NaN, 1, 0} << -3.0 << 7.0;
}

// With autorange on, each new curve fits y to its own finite values, even below a taller one.
void SpectrometerPlotPresenterTest::autorangeFitsTheNewestFiniteValues() {
    QFETCH(QVector<double>, values);
    QFETCH(double, low);
    QFETCH(double, high);
    Window w(evenlySpaced(8, 400.0));
    w.keepAll();
    // toggleAutorange takes a check state: 2 is Qt::Checked.
    w.plot()->toggleAutorange(2);
    // A taller flat curve at 60000 comes first; autorange must still fit the second curve alone.
    w.result(QVector<double>(8, 60000.0));
    w.result(values);

    const QwtInterval y = w.yRange();
    const double span = high - low;
    // Allows a margin of up to 10% of the span; in the plain row, span 35, the bottom may sit
    // anywhere from 1.5 to 5.
    QVERIFY2(y.minValue() <= low && y.minValue() >= low - 0.1 * span,
             qPrintable(QString::number(y.minValue())));
    QVERIFY2(y.maxValue() >= high && y.maxValue() <= high + 0.1 * span,
             qPrintable(QString::number(y.maxValue())));
}

void SpectrometerPlotPresenterTest::autorangeOffLeavesTheView() {
    Window w(evenlySpaced(8, 400.0));
    w.keepAll();
    // 0 is Qt::Unchecked, turning autorange off.
    w.plot()->toggleAutorange(0);
    // The manual range is set before the result; a 60000 curve must not widen it.
    w.widget()->setAxisScale(QwtPlot::yLeft, -10.0, 10.0);
    w.result(QVector<double>(8, 60000.0));
    const QwtInterval y = w.yRange();
    QCOMPARE(y.minValue(), -10.0);
    QCOMPARE(y.maxValue(), 10.0);
}

// --- peaks and widths ----------------------------------------------------------------------------

void SpectrometerPlotPresenterTest::tooManyPeaksAreRefused_data() {
    QTest::addColumn<int>("peaks");
    QTest::addColumn<bool>("refused");
    QTest::newRow("19 drawn") << 19 << false;
    QTest::newRow("20 refused") << 20 << true;
    QTest::newRow("21 refused") << 21 << true;
}

void SpectrometerPlotPresenterTest::tooManyPeaksAreRefused() {
    QFETCH(int, peaks);
    QFETCH(bool, refused);
    const QVector<double> values = spikes(peaks);
    // Starts at 400.3 in 0.5 nm steps, so sample 5 is 400.3 + 2.5 = 402.8 nm.
    const QVector<double> wavelengths = evenlySpaced(values.size(), 400.3, 0.5);
    Window w(wavelengths);
    w.box("find_peaks_checkbox")->setChecked(true);
    w.box("widths_checkbox")->setChecked(true);

    // Its titles and texts lists are read below to see which message boxes the result raised.
    ModalAnswerer answerer;
    w.result(values);

    // Twenty or more peaks are refused: both boxes, both stored flags and both overlays end up
    // cleared.
    if (refused) {
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Peaks Error")});
        QCOMPARE(answerer.texts,
                 QStringList{QStringLiteral(
                     "Too many peaks obtained, consider adjusting peak properties in Tools.")});
        QVERIFY(!w.box("find_peaks_checkbox")->isChecked());
        QVERIFY(!w.box("widths_checkbox")->isChecked());
        QCOMPARE(w.plot()->plot_properties.value(QStringLiteral("show_peaks")), 0);
        QCOMPARE(w.plot()->plot_properties.value(QStringLiteral("show_widths")), 0);
        QVERIFY(w.plot()->overlay.peak_items.empty());
        QVERIFY(w.plot()->overlay.width_items.empty());
        return;
    }
    QVERIFY(answerer.titles.isEmpty());
    const QList<Label> found = labels(w.plot()->overlay.peak_items);
    // Every spike of 20000 over the zero floor counts as a peak under the conditions left by the
    // cleared settings.
    QCOMPARE(found.size(), peaks);
    // The first spike is at sample 5, 402.8 nm: one decimal, 7 nm left and 150 above.
    QCOMPARE(found.first().text, QStringLiteral("402.8"));
    // The label anchor is the peak wavelength minus 7 and the height plus 150: 402.8 - 7 = 395.8
    // and 20000 + 150 = 20150.
    QCOMPARE(found.first().position, QPointF(402.8 - 7.0, 20150.0));
    // Each peak gets one width line and one width label.
    QCOMPARE(lines(w.plot()->overlay.width_items).size(), peaks);
    QCOMPARE(labels(w.plot()->overlay.width_items).size(), peaks);
}

void SpectrometerPlotPresenterTest::widthsUseWholeSampleCrossings_data() {
    QTest::addColumn<double>("scale");
    QTest::addColumn<double>("prominence");
    // The same shape in plain units with prominence 3, then scaled by 1000 with the prominence
    // scaled to match.
    QTest::newRow("worked example") << 1.0 << 3.0;
    QTest::newRow("in counts") << 1000.0 << 3000.0;
}

// Values 0, 2, 5, 3, 4, 9, 4, 1, 1, 0: with a prominence of 3 only the peak at sample 5 stays;
// its crossings 4.1 and 5.9 are cut to samples 4 and 5 before they become wavelengths.
void SpectrometerPlotPresenterTest::widthsUseWholeSampleCrossings() {
    QFETCH(double, scale);
    QFETCH(double, prominence);
    QVector<double> values{0, 2, 5, 3, 4, 9, 4, 1, 1, 0};
    for (double& value : values)
        value *= scale;
    // Uneven spacing: whole-sample and fractional crossings give different widths.
    QVector<double> wavelengths;
    for (int i = 0; i < values.size(); ++i)
        wavelengths << 500.06 + i * i;
    Window w(wavelengths);
    // Written straight into the presenter's conditions; peaks and widths are then turned on with
    // check state 2.
    w.plot()->peak_properties[QStringLiteral("prominence")] = prominence;
    w.plot()->toggleShowPeaks(2);
    w.plot()->toggleShowWidths(2);
    w.result(values);

    const QList<Label> peaks = labels(w.plot()->overlay.peak_items);
    QCOMPARE(peaks.size(), 1);
    // Sample 5 is at 500.06 + 25 = 525.06, shown with one decimal as 525.1.
    QCOMPARE(peaks.first().text, QStringLiteral("525.1"));
    QCOMPARE(peaks.first().position, QPointF(525.06 - 7.0, 9.0 * scale + 150.0));

    // The width is measured halfway down the peak: 9*scale/2, where both sides fall to 0, so
    // height and prominence are both 9*scale.
    const double height = 4.5 * scale;
    QCOMPARE(lines(w.plot()->overlay.width_items),
             QList<QLineF>{QLineF(516.06, height, 525.06, height)});
    const QList<Label> widths = labels(w.plot()->overlay.width_items);
    QCOMPARE(widths.size(), 1);
    // 525.06 - 516.06 = 9, shown with one decimal.
    QCOMPARE(widths.first().text, QStringLiteral("9.0"));
    // The width label sits at the line's middle, 516.06 + 9/2, shifted 7 left like the peak
    // labels.
    QCOMPARE(widths.first().position, QPointF(516.06 + 4.5 - 7.0, height));
    // Labels are left out of the auto-range; the width line counts.
    QVERIFY(!w.plot()->overlay.peak_items.front()->testItemAttribute(QwtPlotItem::AutoScale));
    QVERIFY(w.plot()->overlay.width_items.front()->testItemAttribute(QwtPlotItem::AutoScale));
}

// With smoothing on, the markers are found on the smoothed curve that is drawn, whatever asks for
// them: ticking the boxes, new Find Peaks conditions, a new spectrum, new smoothing settings.
void SpectrometerPlotPresenterTest::peaksAreFoundOnTheDrawnCurve() {
    const QVector<double> wavelengths = evenlySpaced(64, 400.0);
    const QVector<double> raw = spikeAndBroadPeak();
    Window w(wavelengths);
    w.keepAll();
    SmoothingView* smoothing = w.plotView()->smoothing_view;
    // Smoothing is on before the first result, so the first curve drawn is already smoothed.
    smoothing->setChecked(true);
    w.result(raw);
    const auto drawn = [&] {
        return labels(w.plot()->overlay.peak_items) + labels(w.plot()->overlay.width_items);
    };
    const auto onSmoothed = [&] {
        // Reads the smoother's current points and order on each call, so the expectation follows
        // the spinbox changes below.
        const auto [points, order] = smoothing->smoothingParameters();
        return overlayLabels(*w.plot(), SavitzkyGolay::smooth(raw, points, order), wavelengths);
    };
    // The fixture tells the two apart.
    QVERIFY(onSmoothed() != overlayLabels(*w.plot(), raw, wavelengths));
    QVERIFY(!onSmoothed().isEmpty());

    // Ticking the boxes alone must yield labels from the smoothed curve.
    w.box("find_peaks_checkbox")->setChecked(true);
    w.box("widths_checkbox")->setChecked(true);
    QCOMPARE(drawn(), onSmoothed());

    // Opens the Find Peaks dialog through the window action; findChild finds it among the window's
    // children.
    w.window.find_peaks_action->trigger();
    auto* finder = w.window.findChild<PeakFinderView*>();
    QVERIFY(finder);
    finder->prominence_edit->setText(QStringLiteral("9000"));
    QTest::mouseClick(finder->okay_button, Qt::LeftButton);
    // OK must carry the typed prominence into the presenter before the overlay is rebuilt.
    QCOMPARE(w.plot()->peak_properties.value("prominence"), 9000.0);
    QCOMPARE(drawn(), onSmoothed());

    // A second result becomes row 1 and the current row, and its overlay again comes from the
    // smoothed data.
    w.result(raw);
    QCOMPARE(w.list()->currentIndex().row(), 1);
    QCOMPARE(drawn(), onSmoothed());

    // Changing only the number of smoothing points must redo the search.
    smoothing->point_spinbox->setValue(9);
    QCOMPARE(drawn(), onSmoothed());
    // With smoothing off, the labels come from the raw values again.
    smoothing->setChecked(false);
    QCOMPARE(drawn(), overlayLabels(*w.plot(), raw, wavelengths));
}

// --- looks ---------------------------------------------------------------------------------------

void SpectrometerPlotPresenterTest::themeRecoloursAxesAndMarkers_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QColor>("front");
    QTest::addColumn<QColor>("back");
    // Dark has white text on 37, 37, 37, and light is the reverse.
    QTest::newRow("dark") << true << QColor(Qt::white) << QColor(37, 37, 37);
    QTest::newRow("light") << false << QColor(37, 37, 37) << QColor(Qt::white);
}

void SpectrometerPlotPresenterTest::themeRecoloursAxesAndMarkers() {
    QFETCH(bool, dark);
    QFETCH(QColor, front);
    QFETCH(QColor, back);
    Window w(evenlySpaced(10, 500.0));
    // Same values as the width test with prominence 3, so exactly one peak, at sample 5.
    w.plot()->peak_properties[QStringLiteral("prominence")] = 3.0;
    w.plot()->toggleShowPeaks(2);
    w.result({0, 2, 5, 3, 4, 9, 4, 1, 1, 0});
    QCOMPARE(labels(w.plot()->overlay.peak_items).size(), 1);

    // Start from the other theme, so that the switch changes every colour.
    dark ? w.plot()->toggleLightTheme() : w.plot()->toggleDarkTheme();
    dark ? w.plot()->toggleDarkTheme() : w.plot()->toggleLightTheme();

    // The canvas, the text on all four axes and the existing peak label take the theme colours
    // without a new result.
    QCOMPARE(w.widget()->canvasBackground().color(), back);
    for (const int axis : {QwtPlot::yLeft, QwtPlot::yRight, QwtPlot::xBottom, QwtPlot::xTop}) {
        QCOMPARE(w.widget()->axisWidget(axis)->palette().color(QPalette::Text), front);
        QCOMPARE(w.widget()->axisWidget(axis)->palette().color(QPalette::WindowText), front);
    }
    const QList<Label> redrawn = labels(w.plot()->overlay.peak_items);
    QCOMPARE(redrawn.size(), 1);
    QCOMPARE(redrawn.first().colour, front);
}

void SpectrometerPlotPresenterTest::bandFollowsTheSelection() {
    Window w(evenlySpaced(8, 400.0));
    w.keepAll();
    for (int i = 0; i < 3; ++i)
        w.result(QVector<double>(8, i + 1.0));
    // A curve carries the band when its brush has a gradient and equals the presenter's band
    // brush.
    const auto hasBand = [&w](int row) {
        return w.curve(row).brush().gradient() != nullptr &&
               w.curve(row).brush() == w.plot()->curves.band();
    };

    // No selected row: the band goes on the last curve.
    w.list()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    // 2 turns the band on.
    w.plot()->toggleShowVisibleSpectrum(2);
    QVERIFY(!hasBand(0) && !hasBand(1) && hasBand(2));

    // Selecting a checked row moves it there.
    w.list()->selectionModel()->setCurrentIndex(w.model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect);
    // Moving the selection alone moves the band, without toggling again.
    QVERIFY(hasBand(0));
    QVERIFY(!hasBand(2));

    // Off: no curve keeps it, including those that had it before.
    w.plot()->plotDataItems().at(1).plot->setBrush(w.plot()->curves.band());
    w.plot()->toggleShowVisibleSpectrum(0);
    QVERIFY(!hasBand(0) && !hasBand(1) && !hasBand(2));
}

// --- settings ------------------------------------------------------------------------------------

void SpectrometerPlotPresenterTest::storedFlagsReadAsOn_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<bool>("on");
    // -1 writes nothing, leaving the keys missing.
    QTest::newRow("missing") << -1 << false;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << true;
    // 2 is the Qt::Checked value a checkbox state holds, and it must read as on like 1.
    QTest::newRow("2, a check state") << 2 << true;
}

void SpectrometerPlotPresenterTest::storedFlagsReadAsOn() {
    QFETCH(int, stored);
    QFETCH(bool, on);
    const QStringList keys{"show_peaks", "show_widths", "show_grid", "autorange", "show_spectrum"};
    if (stored >= 0) {
        // Written under the Plot Properties group before the window exists, so construction reads
        // them.
        QSettings settings;
        for (const QString& key : keys)
            settings.setValue(QStringLiteral("Plot Properties/") + key, stored);
    }
    Window w(evenlySpaced(8, 400.0));

    for (const QString& key : keys)
        QCOMPARE(w.plot()->plot_properties.value(key) != 0, on);
    for (const char* name : {"find_peaks_checkbox", "widths_checkbox", "show_grid_checkbox",
                             "autorange_checkbox", "show_spectrum_checkbox"})
        QCOMPARE(w.box(name)->isChecked(), on);
    // The x axis autoscale matches the stored flags as well.
    QCOMPARE(w.widget()->axisAutoScale(QwtPlot::xBottom), on);

    // Written back and read again, the flags keep their meaning.
    w.plot()->savePlotConfig();
    QSettings settings;
    for (const QString& key : keys)
        QCOMPARE(settings.value(QStringLiteral("Plot Properties/") + key).toInt() != 0, on);
    QCOMPARE(settings.value(QStringLiteral("Smoothing/points")).toInt(), 20);
    QCOMPARE(settings.value(QStringLiteral("Smoothing/order")).toInt(), 2);
}

// --- pointer read-out ----------------------------------------------------------------------------

void SpectrometerPlotPresenterTest::pointerTexts_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<QString>("x_text");
    QTest::addColumn<QString>("y_text");
    // Two decimals on both axes, with nm after x; in the next row 399.999 rounds up to 400.00.
    QTest::newRow("typical") << 546.0712 << 812.249 << "X: 546.07 nm"
                             << "Y: 812.25";
    QTest::newRow("negative") << 399.999 << -3.456 << "X: 400.00 nm"
                              << "Y: -3.46";
    QTest::newRow("whole") << 1000.0 << 0.0 << "X: 1000.00 nm"
                           << "Y: 0.00";
}

void SpectrometerPlotPresenterTest::pointerTexts() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(QString, x_text);
    QFETCH(QString, y_text);
    QCOMPARE(PointerReadout::xPositionText(x), x_text);
    QCOMPARE(PointerReadout::yPositionText(y), y_text);
}

void SpectrometerPlotPresenterTest::pointerReadOutFollowsTheMouse() {
    Window w(evenlySpaced(8, 400.0));
    WhitePlot* plot = w.widget();
    // A fixed size: the window's layouts do not move the canvas under the pointer.
    plot->setFixedSize(800, 500);
    plot->setAxisScale(QwtPlot::xBottom, 500.0, 600.0);
    plot->setAxisScale(QwtPlot::yLeft, 0.0, 1000.0);
    // Pending redraws done and the layout settled before positions are taken.
    QCoreApplication::processEvents();
    plot->updateLayout();
    plot->replot();
    QWidget* canvas = plot->canvas();
    QLabel* x_label = w.plotView()->plot_properties_view->x_pos_label;
    QLabel* y_label = w.plotView()->plot_properties_view->y_pos_label;
    // Moves go straight to the canvas as events, not through the real cursor.
    const auto move = [canvas](const QPoint& position) {
        QMouseEvent event(QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(canvas, &event);
    };
    // Reads the number after the first space, e.g. 546.07 from "X: 546.07 nm".
    const auto value = [](const QLabel* label) {
        return label->text().section(QLatin1Char(' '), 1, 1).toDouble();
    };
    // A first read-out fills the labels; the panel's layout settles around texts of this length
    // before positions are taken.
    move(QPoint(canvas->width() / 2, canvas->height() / 2));
    QTRY_VERIFY(x_label->text().endsWith(QStringLiteral(" nm")));
    QCoreApplication::processEvents();
    plot->replot();

    // One pixel's worth of each axis.
    const double x_step = 100.0 / canvas->width();
    const double y_step = 1000.0 / canvas->height();

    // transform maps plot values to canvas pixels, and int() truncates them.
    const QPoint first(int(plot->transform(QwtPlot::xBottom, 546.07)),
                       int(plot->transform(QwtPlot::yLeft, 812.25)));
    move(first);
    // Polled, because the labels may update some time after the event.
    QTRY_VERIFY(std::abs(value(x_label) - 546.07) <= 2 * x_step);
    QVERIFY(x_label->text().startsWith(QStringLiteral("X: ")));
    QVERIFY(y_label->text().startsWith(QStringLiteral("Y: ")));
    QVERIFY(std::abs(value(y_label) - 812.25) <= 2 * y_step);

    // Moves come in faster than 60 a second: the last position is shown in the end.
    const QPoint last(int(plot->transform(QwtPlot::xBottom, 520.0)),
                      int(plot->transform(QwtPlot::yLeft, 100.0)));
    // Five one-pixel moves and then a jump, all sent without returning to the event loop in
    // between.
    for (int dx = 1; dx <= 5; ++dx)
        move(first + QPoint(dx, 0));
    move(last);
    // Polled until the final position shows; the label text is printed if it never does.
    QTRY_VERIFY2(std::abs(value(x_label) - 520.0) <= 2 * x_step, qPrintable(x_label->text()));
    QVERIFY(std::abs(value(y_label) - 100.0) <= 2 * y_step);

    // Leaving the plot area leaves the last values standing.
    const QString x_text = x_label->text();
    const QString y_text = y_label->text();
    // mouseMoved is called directly with points beyond the canvas, first at the top left and then
    // past the right edge.
    w.plot()->mouseMoved(QPoint(-20, -20));
    w.plot()->mouseMoved(QPoint(canvas->width() + 20, canvas->height() / 2));
    QCOMPARE(x_label->text(), x_text);
    QCOMPARE(y_label->text(), y_text);
}

// --- pictures ------------------------------------------------------------------------------------

// QUORIX_SCREENSHOTS=<folder> keeps pictures of the plot with the simulated lamp spectrum, its
// peaks, widths and colour band, in both themes, for a look by eye.
void SpectrometerPlotPresenterTest::screenshot() {
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    // An unset or empty variable skips the test.
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    Window w({}, true);
    // Triggers the fluorescent light action before acquiring.
    w.window.fluorescent_light_action->trigger();
    w.window.showNormal();
    w.window.resize(1400, 860);
    // Shown, sized and waited on until exposed, so grab() renders real geometry.
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    w.box("autorange_checkbox")->setChecked(true);
    w.box("show_grid_checkbox")->setChecked(true);
    w.box("find_peaks_checkbox")->setChecked(true);
    w.box("widths_checkbox")->setChecked(true);
    w.box("show_spectrum_checkbox")->setChecked(true);

    // single_shot_stop_signal marks the end of the single shot; the device task must then wind
    // down too.
    QSignalSpy ended(w.spectrometer, &Spectrometer::single_shot_stop_signal);
    w.window.single_shot_data_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(!w.spectrometer->taskActive(), WAIT_MS);
    QVERIFY(!w.plot()->overlay.peak_items.empty());

    for (const bool dark : {false, true}) {
        // Triggers only when the action's state differs, so each pass shows exactly the named
        // theme.
        if (w.window.toggle_dark_mode_action->isChecked() != dark)
            w.window.toggle_dark_mode_action->trigger();
        QCoreApplication::processEvents();
        w.widget()->replot();
        // grab() renders the plot view into a pixmap.
        const QImage image = w.plotView()->grab().toImage();
        QVERIFY(!image.isNull());
        // QImage::save returns false when the file cannot be written, which fails the test.
        QVERIFY(
            image.save(QDir(folder).filePath(dark ? QStringLiteral("spectrum-plot-dark.png")
                                                  : QStringLiteral("spectrum-plot-light.png"))));
    }
}

// QTEST_MAIN supplies main() with an application object and runs every slot; the moc include is
// needed because this .cpp defines the Q_OBJECT class.
QTEST_MAIN(SpectrometerPlotPresenterTest)
#include "SpectrometerPlotPresenterTest.moc"
