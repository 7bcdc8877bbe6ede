/*
 * Tests the time series presenter through a main window with a simulated spectrometer, where each
 * spectrum the spectrometer emits becomes one row of band values that the presenter records,
 * charts, saves in the settings, exports and loads from files. The helpers build a fixed 400–500
 * nm grid, spectra with a flat floor and one peak, and a Window wrapper whose confirm hook records
 * each question and answers from a flag. init() removes the "Time Series" settings group before
 * every test, so the tests that rebuild a Window to read saved bands see only what they themselves
 * wrote.
 */
#include "presenters/TimeSeriesPresenter.h"
#include "data/SeriesCsv.h"
#include "device/Spectrometer.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/FileSizeLimit.h"
#include "support/ModalAnswerer.h"
#include "support/SimulatedWindow.h"
#include "support/SpectrumFileText.h"
#include "support/WriterlessFifo.h"
#include "views/TimeSeriesDock.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_widget.h>

#include <cmath>

namespace {

// Used as the timeout for the QTRY waits and handed to the FIFO helper; the screenshot run waits
// three times as long for its spectra.
constexpr int WAIT_MS = 10000;

// 400 ... 500 nm, one point per nm.
QVector<double> wavelengths() {
    // Gives 101 values where index i holds 400 + i nm, so index 40 is 440 nm and index 50 is 450
    // nm.
    QVector<double> values;
    for (int w = 400; w <= 500; ++w)
        values << w;
    return values;
}

// A floor of `level` with a peak of 5 × level at 440 nm.
QVector<double> spectrum(double level) {
    // With level 10 the floor is 10 and the peak 50, so the peak's height above the floor is 40
    // and its ratio to the floor is 4.
    QVector<double> values(wavelengths().size(), level);
    values[40] = 5.0 * level;
    return values;
}

using Band = TimeSeriesPresenter::Band;

// The aggregate's fields are, in order: the band, its colour, whether it is on, and which of the
// band's values is drawn (0 centre, 1 height, 2 FWHM, per the axis test's data rows). The ratio's
// operands are band indices: 1 (the peak) over 0 (the mean).
QVector<Band> threeBands() {
    Band mean{SeriesBand::window(450.0, 5.0), Rgb{200, 0, 0}, true, 0};
    Band peak{SeriesBand::peak(440.0, 5.0), Rgb{0, 150, 0}, true, 1};
    Band ratio{SeriesBand::ratio(1, 0, QStringLiteral("peak / floor")), Rgb{0, 0, 200}, true, 0};
    return {mean, peak, ratio};
}

// Owns a MainWindow started with the test grid, either connected to a running simulated device or
// not, and stands in for the user whenever the presenter asks for confirmation.
struct Window {
    explicit Window(bool connected = false) {
        initWithSimulatedDevice(window, connected, wavelengths());
        // The hook captures `this`, so the Window must stay where it was built for as long as the
        // presenter can ask.
        series()->confirm = [this](const QString& question) {
            questions << question;
            return answer;
        };
    }
    TimeSeriesPresenter* series() const { return window.time_series_dock->presenter; }
    TimeSeriesDock* dock() const { return window.time_series_dock; }
    // Emits the spectrometer's update signal directly, as if a measurement had arrived, without
    // running the device.
    void result(const QVector<double>& values) const {
        emit window.spectrometer->update_ws_signal(values);
    }

    MainWindow window{nullptr};
    QStringList questions;
    bool answer = true;
};

} // namespace

class TimeSeriesPresenterTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QuorixResources::init(); }
    // Each test starts with no saved bands. Without this, the bands saved by one test would be
    // loaded by the next Window.
    void init() { QSettings().remove(QStringLiteral("Time Series")); }

    void thePanelIsHiddenUntilShownFromView();
    void everySpectrumAddsARowOfItsBandValues();
    void everySpectrumOfALiveRunIsARowAndEachRunANewStretch();
    void rowsAreForgottenOnlyAfterTheUserAgrees();
    void theBandsAreKeptForTheNextStart();
    void aBandInARatioIsNotDeletedAndLaterRatiosFollowADeletion();
    void aBandLostFromTheSettingsTakesItsRatiosAlongAndIsSaidOnce();
    void theChartDrawsTheBandsThatAreOn();
    void theChartFollowsTheTheme();
    void nanometresHaveTheirOwnAxis_data();
    void nanometresHaveTheirOwnAxis();
    void exportWritesTheRowsOrSaysWhyNot();
    void aSeriesFromFilesReplacesTheRowsAndNamesTheFilesLeftOut();
    void aFifoAmongTheFilesIsLeftOutWithoutWaiting();
    void screenshot();
};

// The dock is hidden even after the window is shown. The View action "time_series_action" reveals
// it, and with no bands the points label asks for one.
void TimeSeriesPresenterTest::thePanelIsHiddenUntilShownFromView() {
    Window w;
    w.window.show();
    QVERIFY(!w.dock()->isVisible());
    QAction* show = w.window.findChild<QAction*>(QStringLiteral("time_series_action"));
    QVERIFY(show);
    QCOMPARE(show->text(), QStringLiteral("&Time Series"));
    show->trigger();
    QVERIFY(w.dock()->isVisible());
    QCOMPARE(w.dock()->points_label->text(),
             QStringLiteral("Add a band to follow it during a run."));
}

// For level L the 450 ± 5 nm window misses the 440 nm peak, so its mean is L. The peak band gives
// a centre of 440 and a height of 5L − L = 4L, and the ratio is 4L / L = 4.
void TimeSeriesPresenterTest::everySpectrumAddsARowOfItsBandValues() {
    Window w;
    // No band: nothing is recorded.
    w.result(spectrum(10.0));
    QVERIFY(w.series()->series().isEmpty());

    QVERIFY(w.series()->setBands(threeBands()));
    for (const double level : {10.0, 20.0, 40.0})
        w.result(spectrum(level));
    const TimeSeries& series = w.series()->series();
    QCOMPARE(series.size(), 3);
    // There is one column for the mean, columns 1–3 for the peak, and column 4 for the ratio.
    // Column 3 is not checked here.
    QCOMPARE(series.columns().size(), 5);
    // The first row's elapsed time is the origin, and each later row's elapsed time must not fall
    // below the one before it.
    QCOMPARE(series.elapsed(0), 0.0);
    for (int row = 0; row < 3; ++row) {
        // 1 << row gives levels 10, 20 and 40, the same order as the loop above.
        const double level = 10.0 * (1 << row);
        QCOMPARE(series.value(0, row), std::optional<double>(level)); // mean 450 ± 5
        QCOMPARE(series.value(1, row), std::optional<double>(440.0)); // peak centre
        // The peak's height above the floor, and its ratio to the floor.
        QCOMPARE(series.value(2, row), std::optional<double>(4.0 * level));
        QCOMPARE(series.value(4, row), std::optional<double>(4.0));
        if (row > 0)
            QVERIFY(series.elapsed(row) >= series.elapsed(row - 1));
    }
}

// Runs continuous acquisition twice on the simulated device. Each run waits for at least five new
// spectra, then stops and waits until the task has ended, so the second run starts a fresh
// acquisition.
void TimeSeriesPresenterTest::everySpectrumOfALiveRunIsARowAndEachRunANewStretch() {
    Window w(true);
    QVERIFY(w.series()->setBands({Band{SeriesBand::window(546.0, 5.0), Rgb{}, true, 0}}));
    QSignalSpy spectra(w.window.spectrometer, &Spectrometer::update_ws_signal);
    for (int run = 0; run < 2; ++run) {
        const int before = spectra.count();
        w.window.continuous_data_action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= before + 5, WAIT_MS);
        w.window.stop_data_action->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(!w.window.spectrometer->taskActive(), WAIT_MS);
    }
    const TimeSeries& series = w.series()->series();
    // Every spectrum, drawn or not, is a row; the second run starts a stretch of its own.
    QCOMPARE(series.size(), spectra.count());
    int stretches = 0;
    // Counting starts at row 1 because row 0 always starts the first stretch. The single stretch
    // found must be the second run's.
    for (int row = 1; row < series.size(); ++row)
        stretches += series.startsStretch(row) ? 1 : 0;
    QCOMPARE(stretches, 1);
    for (int row = 0; row < series.size(); ++row)
        QVERIFY(series.value(0, row).has_value());
}

// Two rows are recorded first, so both changing the bands and clearing have something to lose and
// must ask before acting.
void TimeSeriesPresenterTest::rowsAreForgottenOnlyAfterTheUserAgrees() {
    Window w;
    QVERIFY(w.series()->setBands(threeBands()));
    w.result(spectrum(10.0));
    w.result(spectrum(20.0));

    // Said no: the bands and rows stay.
    w.answer = false;
    QVERIFY(!w.series()->setBands(threeBands().mid(0, 1)));
    QVERIFY(!w.series()->clear());
    QCOMPARE(w.series()->bands().size(), 3);
    QCOMPARE(w.series()->series().size(), 2);
    // Both refused calls asked once each, and the question counts the rows at stake: 2 points.
    QCOMPARE(w.questions.size(), 2);
    QVERIFY(w.questions.first().contains(QStringLiteral("2 points")));

    // Said yes.
    w.answer = true;
    QVERIFY(w.series()->clear());
    QVERIFY(w.series()->series().isEmpty());
    // Clearing drops the rows but keeps the bands, so the five columns stay.
    QCOMPARE(w.series()->series().columns().size(), 5);
    // With no rows, nothing is asked.
    QVERIFY(w.series()->setBands(threeBands().mid(0, 1)));
    // The count stays at 3 (two refusals plus the accepted clear) because an empty series needs no
    // question.
    QCOMPARE(w.questions.size(), 3);
}

// The inner Window saves the bands and then is destroyed. A fresh Window must then read the same
// bands back from the settings, including band 1 switched off and the ratio's operands.
void TimeSeriesPresenterTest::theBandsAreKeptForTheNextStart() {
    {
        Window w;
        QVERIFY(w.series()->setBands(threeBands()));
        w.series()->toggleBand(1, false);
    }
    Window again;
    const QVector<Band> bands = again.series()->bands();
    QCOMPARE(bands.size(), 3);
    const QVector<Band> expected = threeBands();
    for (int b = 0; b < 3; ++b) {
        QCOMPARE(bands[b].band.kind, expected[b].band.kind);
        QCOMPARE(bands[b].band.label(), expected[b].band.label());
        QCOMPARE(bands[b].band.centre, expected[b].band.centre);
        QCOMPARE(bands[b].band.half_width, expected[b].band.half_width);
        QVERIFY(bands[b].colour == expected[b].colour);
        QCOMPARE(bands[b].drawn, expected[b].drawn);
        QCOMPARE(bands[b].on, b != 1);
    }
    QCOMPARE(bands[2].band.numerator, 1);
    QCOMPARE(bands[2].band.denominator, 0);
    QCOMPARE(again.dock()->band_table->rowCount(), 3);
    // Column 0 of the band table holds the on/off checkbox, which mirrors the band's `on` flag.
    QCOMPARE(again.dock()->band_table->item(1, 0)->checkState(), Qt::Unchecked);
}

// A 410 nm window is prepended, which shifts the mean to index 1, the peak to 2 and the ratio to
// 3. The ratio's operands are moved to 2 / 1 so it still divides the peak by the mean.
void TimeSeriesPresenterTest::aBandInARatioIsNotDeletedAndLaterRatiosFollowADeletion() {
    Window w;
    QVector<Band> bands = threeBands();
    bands.prepend(Band{SeriesBand::window(410.0, 1.0), Rgb{}, true, 0});
    bands[3].band.numerator = 2;
    bands[3].band.denominator = 1;
    QVERIFY(w.series()->setBands(bands));
    {
        ModalAnswerer answerer;
        // The table's current row picks the band that deleteBandAsked targets. Row 1 (the mean) is
        // an operand of the ratio, so deleting it is refused with a box.
        w.dock()->band_table->setCurrentCell(1, 1);
        w.series()->deleteBandAsked();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 1, WAIT_MS);
        QVERIFY(answerer.texts.first().contains(QStringLiteral("delete the ratio first")));
    }
    QCOMPARE(w.series()->bands().size(), 4);
    // Row 0 is used by no ratio, so it is deleted without a box. The ratio, now at index 2, has
    // its operands shifted down to 1 / 0.
    w.dock()->band_table->setCurrentCell(0, 1);
    w.series()->deleteBandAsked();
    QCOMPARE(w.series()->bands().size(), 3);
    QCOMPARE(w.series()->bands()[2].band.numerator, 1);
    QCOMPARE(w.series()->bands()[2].band.denominator, 0);
}

// The settings lose the second of five bands (an edit, a broken store): the ratio that divided by
// it goes too, instead of dividing whichever band moved into its place, the other ratio follows
// its operands, and the user is told once.
void TimeSeriesPresenterTest::aBandLostFromTheSettingsTakesItsRatiosAlongAndIsSaidOnce() {
    {
        Window w;
        QVector<Band> bands = threeBands();
        bands.insert(2, Band{SeriesBand::window(470.0, 3.0), Rgb{0, 100, 100}, true, 0});
        bands << Band{SeriesBand::ratio(2, 0, QStringLiteral("470 / floor")), Rgb{9, 9, 9}, true,
                      0};
        // mean 450, peak 440, mean 470, peak / floor (1 / 0), 470 / floor (2 / 0)
        QVERIFY(w.series()->setBands(bands));
    }
    // The key removed here is the second band, the 440 nm peak, as the bands kept below show.
    QSettings().remove(QStringLiteral("Time Series/bands/2"));

    // Returns the text of the notice box only while it is visible, and an empty string otherwise.
    const auto noticeOf = [](const Window& w) {
        const auto* box =
            w.window.findChild<QMessageBox*>(QStringLiteral("series_settings_notice"));
        return box && box->isVisible() ? box->text() : QString();
    };
    {
        // The 470 / floor ratio was 2 / 0. With the peak gone, the 470 nm mean moves to index 1,
        // so the ratio becomes 1 / 0 and keeps its colour. The peak / floor ratio lost an operand
        // and is dropped.
        Window w;
        const QVector<Band> bands = w.series()->bands();
        QCOMPARE(bands.size(), 3);
        QCOMPARE(bands[0].band.centre, 450.0);
        QCOMPARE(bands[1].band.centre, 470.0);
        QCOMPARE(bands[2].band.name, QStringLiteral("470 / floor"));
        QCOMPARE(bands[2].band.numerator, 1);
        QCOMPARE(bands[2].band.denominator, 0);
        QVERIFY(bands[2].colour == (Rgb{9, 9, 9}));
        QCOMPARE(noticeOf(w), QStringLiteral("1 of the 5 time series bands in the settings could "
                                             "not be read and was dropped. The ratio that lost a "
                                             "band was dropped as well: peak / floor."));
    }
    // A third start reads the settings the second one left: the same three bands load, and no
    // notice appears, so the user is told only once.
    Window again;
    QCOMPARE(again.series()->bands().size(), 3);
    QCOMPARE(again.series()->bands()[2].band.numerator, 1);
    QVERIFY(noticeOf(again).isEmpty());
}

// Each of the three bands that are on has a curve, the ratio included. The peak band's drawn index
// 1 selects its height.
void TimeSeriesPresenterTest::theChartDrawsTheBandsThatAreOn() {
    Window w;
    w.window.show();
    w.dock()->show();
    QVERIFY(w.series()->setBands(threeBands()));
    for (const double level : {10.0, 20.0, 40.0})
        w.result(spectrum(level));
    w.series()->redraw();
    const auto curves = w.dock()->chart->itemList(QwtPlotItem::Rtti_PlotCurve);
    QCOMPARE(curves.size(), 3);
    // The peak band draws its height, as chosen.
    const auto* peak = static_cast<const QwtPlotCurve*>(curves.at(1));
    QCOMPARE(peak->dataSize(), size_t(3));
    QCOMPARE(peak->sample(2).y(), 160.0); // 4 × 40 above the floor

    // Unchecking the box turns the band off and removes its curve at once, without a call to
    // redraw.
    w.dock()->band_table->item(1, 0)->setCheckState(Qt::Unchecked);
    QCOMPARE(w.dock()->chart->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 2);
    QVERIFY(!w.series()->bands()[1].on);

    // Paused, the chart holds still while rows are still recorded.
    w.dock()->pause_action->setChecked(true);
    // Only the stored rows grow while paused. The mean's curve keeps its 3 samples, but the label
    // counts all 4 points.
    w.result(spectrum(80.0));
    w.series()->redraw();
    QCOMPARE(w.series()->series().size(), 4);
    const auto* mean = static_cast<const QwtPlotCurve*>(
        w.dock()->chart->itemList(QwtPlotItem::Rtti_PlotCurve).first());
    QCOMPARE(mean->dataSize(), size_t(3));
    QVERIFY(w.dock()->points_label->text().contains(QStringLiteral("4 points")));
    // Unpausing brings the curve up to all 4 rows without an explicit redraw.
    w.dock()->pause_action->setChecked(false);
    QCOMPARE(mean->dataSize(), size_t(4));
}

// Switching the theme from the View menu re-colours the chart as it does the plot: no white
// chart in a dark window.
void TimeSeriesPresenterTest::theChartFollowsTheTheme() {
    Window w;
    w.window.show();
    w.dock()->show();
    WhitePlot* chart = w.dock()->chart;
    // The sequence dark, light, dark checks the switch in both directions. A dark theme needs a
    // canvas with lightness below 128 and axis text with lightness above 128, and a light theme
    // needs the reverse.
    for (const bool dark : {true, false, true}) {
        w.window.toggle_dark_mode_action->setChecked(dark);
        const QColor back = chart->canvasBackground().color();
        QCOMPARE(back.lightness() < 128, dark);
        const QColor text =
            chart->axisWidget(QwtPlot::yLeft)->palette().color(QPalette::WindowText);
        QCOMPARE(text.lightness() > 128, dark);
    }
}

void TimeSeriesPresenterTest::nanometresHaveTheirOwnAxis_data() {
    // The drawn index chooses the peak's value, and the axis is the one that value must be plotted
    // against.
    QTest::addColumn<int>("drawn");
    QTest::addColumn<int>("axis");
    QTest::newRow("centre") << 0 << int(QwtPlot::yRight);
    QTest::newRow("height") << 1 << int(QwtPlot::yLeft);
    QTest::newRow("FWHM") << 2 << int(QwtPlot::yRight);
}

// A peak's centre and width (nm) are drawn against a right-hand axis in nm, the counts against
// the left one: each axis spans its own curves' values.
void TimeSeriesPresenterTest::nanometresHaveTheirOwnAxis() {
    QFETCH(int, drawn);
    QFETCH(int, axis);
    Window w;
    w.window.show();
    w.dock()->show();
    QVector<Band> bands = threeBands();
    bands[1].drawn = drawn;
    bands[2].on = false;
    QVERIFY(w.series()->setBands(bands));
    for (const double level : {1000.0, 2000.0, 4000.0})
        w.result(spectrum(level));
    w.series()->redraw();
    WhitePlot* chart = w.dock()->chart;
    const auto curves = chart->itemList(QwtPlotItem::Rtti_PlotCurve);
    QCOMPARE(curves.size(), 2);
    const auto* mean = static_cast<const QwtPlotCurve*>(curves.at(0));
    const auto* peak = static_cast<const QwtPlotCurve*>(curves.at(1));
    QCOMPARE(mean->yAxis(), int(QwtPlot::yLeft));
    QCOMPARE(peak->yAxis(), axis);
    const bool nanometres = axis == int(QwtPlot::yRight);
    // The right axis has its own scale and labels only when a nanometre curve is plotted against
    // it.
    QCOMPARE(chart->rightAxisHasOwnScale(), nanometres);
    QCOMPARE(chart->axisScaleDraw(QwtPlot::yRight)->hasComponent(QwtAbstractScaleDraw::Labels),
             nanometres);
    chart->updateAxes();
    // Each of the peak's samples must lie inside its own axis's range. On failure, the range's
    // minimum is printed.
    const QwtInterval range = chart->axisInterval(peak->yAxis());
    for (size_t i = 0; i < peak->dataSize(); ++i)
        QVERIFY2(range.contains(peak->sample(i).y()),
                 qPrintable(QString::number(range.minValue())));
    if (nanometres) {
        QVERIFY(chart->axisTitle(QwtPlot::yRight).text().contains(QStringLiteral("nm")));
        // Not the counts axis: the mean's highest value lies outside it.
        QVERIFY(!range.contains(mean->sample(mean->dataSize() - 1).y()));
    }

    // With the peak's curve off, the right-hand axis repeats the left one's scale again.
    w.dock()->band_table->item(1, 0)->setCheckState(Qt::Unchecked);
    QVERIFY(!chart->rightAxisHasOwnScale());
    QVERIFY(chart->axisTitle(QwtPlot::yRight).text().isEmpty());
    chart->updateAxes();
    // Once the right axis has no curve of its own, it must span exactly the left axis's interval.
    QCOMPARE(chart->axisInterval(QwtPlot::yRight), chart->axisInterval(QwtPlot::yLeft));
}

// The first export goes through the action with the file chooser replaced. The file must hold
// exactly the CSV text of the series, and the status bar names the native path.
void TimeSeriesPresenterTest::exportWritesTheRowsOrSaysWhyNot() {
    Window w;
    QVERIFY(w.series()->setBands(threeBands()));
    w.result(spectrum(10.0));
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("series.csv"));
    w.series()->choose_csv = [&path] { return path; };
    w.dock()->export_csv_action->trigger();
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), SeriesCsv::text(w.series()->series()));
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Time series of 1 points exported to %1")
                 .arg(QDir::toNativeSeparators(path)));

    // A folder that does not exist: a box says why, the status bar claims nothing.
    ModalAnswerer answerer;
    w.window.statusbar->clearMessage();
    // The parent folder is missing, so the export fails with an "Export Error" box and no status
    // message.
    QVERIFY(!w.series()->exportCsv(folder.filePath(QStringLiteral("missing/series.csv"))));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles, QStringList({QStringLiteral("Export Error")}),
                              WAIT_MS);
    QVERIFY(w.window.statusbar->currentMessage().isEmpty());

    // More rows than the disk takes: the box gives the system's reason, the earlier export stays
    // as it was and nothing else is left in the folder. (The file size limit is a real failure
    // with a real partial write, as a full disk is; /dev/full answers every write with ENOSPC.)
    const QByteArray exported = SeriesCsv::text(w.series()->series());
    for (int i = 0; i < 200; ++i)
        w.result(spectrum(10.0 + i));
    {
        // The limit is the one-row export's size plus 100 bytes. The earlier single-row file fits,
        // but the 201-row series does not, so the write fails partway through.
        const FileSizeLimit limit(rlim_t(exported.size() + 100));
        QVERIFY(limit.ok());
        QVERIFY(!w.series()->exportCsv(path));
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 2, WAIT_MS);
    QCOMPARE(answerer.texts[1],
             QStringLiteral("The time series was not written: %1: File too large").arg(path));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), exported);
    // Hidden files are listed too, so any leftover partial file would show up. Only the earlier
    // export may remain, unchanged.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList({QStringLiteral("series.csv")}));
    if (QFile::exists(QStringLiteral("/dev/full"))) {
        QVERIFY(!w.series()->exportCsv(QStringLiteral("/dev/full")));
        QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 3, WAIT_MS);
        QCOMPARE(answerer.texts[2], QStringLiteral("The time series was not written: /dev/full: No "
                                                   "space left on device"));
    }
    QVERIFY(w.window.statusbar->currentMessage().isEmpty());

    // Cancelled: nothing.
    w.series()->choose_csv = [] { return QString(); };
    // The replaced chooser returns an empty path, as a cancelled dialog would, and the export then
    // does nothing and reports nothing.
    w.dock()->export_csv_action->trigger();
    QVERIFY(w.window.statusbar->currentMessage().isEmpty());
}

void TimeSeriesPresenterTest::aSeriesFromFilesReplacesTheRowsAndNamesTheFilesLeftOut() {
    Window w;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Writes a spectrum file spanning 400–500 nm with the given timestamp and flat level, and
    // returns its path.
    const auto write = [&folder](const char* name, const char* timestamp, double level) {
        const QByteArray text = spectrumFileText(timestamp, level, 400, 500);
        QFile file(folder.filePath(QString::fromLatin1(name)));
        file.open(QIODevice::WriteOnly);
        file.write(text);
        return file.fileName();
    };
    // The files are given out of time order: b.csv is 8 seconds later than a.csv. The third path
    // does not exist.
    const QStringList paths = {write("b.csv", "2024-Mar-05 14:03:30", 30.0),
                               write("a.csv", "2024-Mar-05 14:03:22", 10.0),
                               folder.filePath(QStringLiteral("missing.csv"))};
    w.series()->choose_files = [&paths] { return paths; };

    // Without a band there is nothing to follow: the user is told.
    {
        ModalAnswerer answerer;
        QAction* action = w.window.findChild<QAction*>(QStringLiteral("series_from_files_action"));
        QVERIFY(action);
        action->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(answerer.texts.size(), 1, WAIT_MS);
        QVERIFY(w.series()->series().isEmpty());
    }

    QVERIFY(w.series()->setBands({Band{SeriesBand::window(450.0, 5.0), Rgb{}, true, 0}}));
    // A flat live spectrum at 99 adds one row, so loading files would replace data and must ask
    // first.
    w.result(QVector<double>(wavelengths().size(), 99.0));
    w.answer = false;
    QVERIFY(!w.series()->loadFromFiles(paths));
    QCOMPARE(w.series()->series().size(), 1);

    w.answer = true;
    // Loading sorts the rows by timestamp: row 0 is a.csv at 10 and row 1 is b.csv at 30, 8
    // seconds apart. The live row is gone, and the missing file is named as left out.
    QVERIFY(w.series()->loadFromFiles(paths));
    const TimeSeries& series = w.series()->series();
    QCOMPARE(series.size(), 2);
    QCOMPARE(series.value(0, 0), std::optional<double>(10.0));
    QCOMPARE(series.value(0, 1), std::optional<double>(30.0));
    QCOMPARE(series.elapsed(1), 8.0);
    QVERIFY(w.dock()->isVisibleTo(&w.window));
    const QString message = w.window.statusbar->currentMessage();
    QVERIFY2(message.startsWith(QStringLiteral("Time series of 2 of 3 files; left out")),
             qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("missing.csv")), qPrintable(message));

    // A live spectrum after them follows them in time.
    w.result(QVector<double>(wavelengths().size(), 50.0));
    QCOMPARE(series.size(), 3);
    QVERIFY(series.elapsed(2) >= 8.0);
}

// A FIFO is named and left out at once; the window never waits for a writer.
void TimeSeriesPresenterTest::aFifoAmongTheFilesIsLeftOutWithoutWaiting() {
    Window w;
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // The named pipe has no writer, so opening it for reading could block. The check right after
    // the trigger shows loading finished without waiting on it.
    const WriterlessFifo fifo(folder.filePath(QStringLiteral("pipe.csv")), WAIT_MS);
    QVERIFY(fifo.made());
    QFile good(folder.filePath(QStringLiteral("good.csv")));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write(spectrumFileText("2024-Mar-05 14:03:22", 10.0, 400, 500));
    good.close();
    const QStringList paths{fifo.path(), good.fileName()};
    w.series()->choose_files = [&paths] { return paths; };
    QVERIFY(w.series()->setBands({Band{SeriesBand::window(450.0, 5.0), Rgb{}, true, 0}}));

    QAction* action = w.window.findChild<QAction*>(QStringLiteral("series_from_files_action"));
    QVERIFY(action);
    action->trigger();
    // Only good.csv becomes a row, and the status message names the pipe as left out.
    QCOMPARE(w.series()->series().size(), 1);
    const QString message = w.window.statusbar->currentMessage();
    QVERIFY2(message.contains(fifo.path() + QStringLiteral(": is a FIFO, not a file")),
             qPrintable(message));
}

// Skipped unless QUORIX_SCREENSHOTS names a folder. A live run of at least 60 spectra fills the
// chart before the window is grabbed into that folder.
void TimeSeriesPresenterTest::screenshot() {
    // QUORIX_SCREENSHOTS=<folder> keeps a picture of the panel during a run for a look by eye.
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    Window w(true);
    w.window.resize(1280, 900);
    w.window.show();
    w.dock()->show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.window));
    QVERIFY(w.series()->setBands(
        {Band{SeriesBand::window(546.0, 3.0, false), Rgb{220, 60, 60}, true, 0},
         Band{SeriesBand::peak(546.0, 8.0), Rgb{40, 140, 220}, true, 1}}));
    QSignalSpy spectra(w.window.spectrometer, &Spectrometer::update_ws_signal);
    w.window.continuous_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 60, WAIT_MS * 3);
    w.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.window.spectrometer->taskActive(), WAIT_MS);
    w.series()->redraw();
    QCoreApplication::processEvents();
    QVERIFY(w.window.grab().save(QDir(folder).filePath(QStringLiteral("time-series.png"))));
}

// QTEST_MAIN supplies main() with an application object. The moc include is needed because the
// Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(TimeSeriesPresenterTest)
#include "TimeSeriesPresenterTest.moc"
