/*
 * Records values taken from each spectrum at user-chosen bands as a time series, draws it on the
 * dock's chart, and exports it to or builds it from CSV files. addSpectrum evaluates the followed
 * bands into one row of series_, stamped with elapsed seconds and wall time, and schedules a
 * rate-limited redraw. redraw resamples each shown band's drawn column over the visible range and
 * maps it to clock time when asked. Band edits go through setBands and adopt, which drop every
 * recorded row after a confirmation and rebuild table and curves. The dialogs are reached through
 * the confirm and choose_ members set in the constructor.
 */
#include "presenters/TimeSeriesPresenter.h"

#include "app/RateLimiter.h"
#include "data/SeriesCsv.h"
#include "data/SeriesFromFiles.h"
#include "data/StoredBands.h"
#include "presenters/ExportFolder.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/PlotExportActions.h"
#include "presenters/ViewNavigator.h"
#include "shell/MainWindow.h"
#include "views/SeriesBandDialog.h"
#include "views/TimeSeriesDock.h"
#include "widgets/NotifyUser.h"
#include "widgets/QuitQuestion.h"
#include "widgets/RgbColour.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QSettings>
#include <QTableWidget>
#include <qwt_date_scale_draw.h>
#include <qwt_date_scale_engine.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_engine.h>

#include <algorithm>
#include <cmath>
#include <utility>

// Info messages and above are logged by default; skipped files and settings notices are logged
// here as warnings.
Q_LOGGING_CATEGORY(lcTimeSeries, "gui.TimeSeries", QtInfoMsg)

namespace {

// The settings group that holds the stored band list.
const QString GROUP = QStringLiteral("Time Series");
// The line width of every band curve.
constexpr double PEN_WIDTH = 1.5;

// What a band follows, for the table.
QString description(const QVector<TimeSeriesPresenter::Band>& bands, int row) {
    const SeriesBand& band = bands.at(row).band;
    const QString window =
        QStringLiteral("%1 ± %2 nm")
            .arg(QString::number(band.centre, 'g', 12), QString::number(band.half_width, 'g', 12));
    switch (band.kind) {
    case SeriesBand::Kind::Window:
        return (band.integral ? QStringLiteral("Integral over ") : QStringLiteral("Mean over ")) +
               window;
    case SeriesBand::Kind::Peak: {
        // The drawn index is clamped, so a stored 5 still reads "FWHM" and -1 reads "centre".
        static const char* const DRAWN[] = {"centre", "height", "FWHM"};
        return QStringLiteral("Peak in %1 (chart: %2)")
            .arg(window, QLatin1String(DRAWN[std::clamp(bands.at(row).drawn, 0, 2)]));
    }
    // A Ratio leaves the switch and is described below.
    case SeriesBand::Kind::Ratio:
        break;
    }
    // A ratio index outside the list shows as "?" rather than reading past the end.
    const auto name = [&bands](int i) {
        return i >= 0 && i < bands.size() ? bands.at(i).band.label() : QStringLiteral("?");
    };
    return QStringLiteral("Ratio %1 / %2").arg(name(band.numerator), name(band.denominator));
}

} // namespace

// The presenter is a child of the dock and goes with it; the limiter turns any burst of schedule()
// calls into redraws at most MAX_REDRAWS_PER_SECOND.
TimeSeriesPresenter::TimeSeriesPresenter(TimeSeriesDock* series_dock, MainWindow* window)
    : QObject(series_dock)
    , dock(series_dock)
    , main_window(window)
    , redraw_limiter_(new RateLimiter(
          MAX_REDRAWS_PER_SECOND, [this] { redraw(); }, this)) {
    // Only a Yes answer counts as consent; closing the box answers no.
    confirm = [this](const QString& question) {
        return QMessageBox::question(main_window, QStringLiteral("Time Series"), question) ==
               QMessageBox::Yes;
    };
    choose_files = [this] {
        return QFileDialog::getOpenFileNames(main_window, QStringLiteral("Time Series from Files"),
                                             QString(), QStringLiteral("Spectrum files (*.csv)"));
    };
    choose_csv = [this] {
        return QFileDialog::getSaveFileName(main_window, QStringLiteral("Export Time Series"),
                                            ExportFolder::startPath(QStringLiteral("series.csv")),
                                            QStringLiteral("CSV files (*.csv)"));
    };
    // An invalid colour means the dialog was cancelled, so no colour is returned.
    choose_colour = [this](const Rgb& current) -> std::optional<Rgb> {
        const QColor colour =
            QColorDialog::getColor(toQColor(current), main_window, QStringLiteral("Band Colour"));
        if (!colour.isValid())
            return std::nullopt;
        return Rgb{colour.red(), colour.green(), colour.blue()};
    };

    WhitePlot* chart = dock->chart;
    // The chart must not delete the curves it holds: curves_ owns them, and deleting them twice
    // would crash.
    chart->setAutoDelete(false);
    // The main window's theme, light when none is set yet.
    applyTheme(main_window->is_dark_theme.value_or(false));
    chart->setAxisAutoScale(QwtPlot::xBottom, true);
    chart->setAxisAutoScale(QwtPlot::yLeft, true);
    chart->setContextMenuPolicy(Qt::NoContextMenu);
    chart->canvas()->setCursor(Qt::CrossCursor);

    navigator = new ViewNavigator(chart, this);
    // Navigation is bounded by the union of the attached curves with finite samples; with none it
    // returns a null rectangle.
    navigator->setDataBounds([this] {
        QRectF bounds;
        for (const auto& curve : curves_)
            if (curve->plot() && curve->hasFiniteSamples())
                bounds =
                    bounds.isNull() ? curve->boundingRect() : bounds.united(curve->boundingRect());
        return bounds;
    });
    // Any zoom or pan switches Follow off, so redraw then keeps the chosen x range instead of
    // autoscaling.
    connect(navigator, &ViewNavigator::navigated, this,
            [this] { dock->follow_box->setChecked(false); });

    PlotExportActions::Hooks hooks;
    // The exported legend lists only curves on the chart, each under its band's label.
    hooks.legend = [this] {
        QVector<PlotExporter::LegendEntry> legend;
        for (int b = 0; b < bands_.size() && b < int(curves_.size()); ++b)
            if (curves_[std::size_t(b)]->plot())
                legend.append({curves_[std::size_t(b)].get(), bands_[b].band.label()});
        return legend;
    };
    // A redraw still waiting is made before export, so the image holds the latest points.
    hooks.before = [this] { redraw_limiter_->flush(); };
    hooks.status = [this](const QString& message) { status(message); };
    exports = new PlotExportActions(chart, main_window, std::move(hooks), this);
    connect(navigator, &ViewNavigator::exportRequested, exports, &PlotExportActions::exportAsked);
    connect(navigator, &ViewNavigator::copyImageRequested, exports, &PlotExportActions::copyImage);

    connect(dock->add_action, &QAction::triggered, this, &TimeSeriesPresenter::addBandAsked);
    connect(dock->edit_action, &QAction::triggered, this, &TimeSeriesPresenter::editBandAsked);
    connect(dock->delete_action, &QAction::triggered, this, &TimeSeriesPresenter::deleteBandAsked);
    connect(dock->colour_action, &QAction::triggered, this, &TimeSeriesPresenter::colourAsked);
    connect(dock->clear_action, &QAction::triggered, this, [this] { clear(); });
    connect(dock->export_csv_action, &QAction::triggered, this,
            &TimeSeriesPresenter::exportCsvAsked);
    connect(dock->export_image_action, &QAction::triggered, exports,
            &PlotExportActions::exportAsked);
    // Pausing and resuming both redraw: paused, redraw only updates the points label.
    connect(dock->pause_action, &QAction::toggled, this, [this] { redraw(); });
    connect(dock->follow_box, &QCheckBox::toggled, this, [this](bool on) {
        WhitePlot* plot = dock->chart;
        if (!on) {
            // The view stays where it is.
            for (const int axis :
                 {int(QwtPlot::xBottom), int(QwtPlot::yLeft), int(QwtPlot::yRight)})
                plot->setAxisScale(axis, plot->axisScaleDiv(axis).lowerBound(),
                                   plot->axisScaleDiv(axis).upperBound());
        }
        redraw();
    });
    connect(dock->clock_box, &QCheckBox::toggled, this, [this](bool clock) {
        WhitePlot* plot = dock->chart;
        if (clock) {
            // With clock time the x values are milliseconds since the epoch, which the date scale
            // draws as local time; the plot takes over the draw and engine objects it is given.
            plot->setAxisScaleDraw(QwtPlot::xBottom, new QwtDateScaleDraw(Qt::LocalTime));
            plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtDateScaleEngine(Qt::LocalTime));
            plot->setAxisLabel(QwtPlot::xBottom, QStringLiteral("Time"));
        } else {
            plot->setAxisScaleDraw(QwtPlot::xBottom, new QwtScaleDraw);
            plot->setAxisScaleEngine(QwtPlot::xBottom, new QwtLinearScaleEngine);
            plot->setAxisLabel(QwtPlot::xBottom, QStringLiteral("Elapsed"), QStringLiteral("s"));
        }
        // A new axis: the whole series in view.
        dock->follow_box->setChecked(true);
        redraw();
    });
    connect(dock->band_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // Only the check column toggles a band; fillTable blocks the table's signals, so its own
        // item changes never arrive here.
        if (item->column() == 0)
            toggleBand(item->row(), item->checkState() == Qt::Checked);
    });
    // A double click edits the selected band.
    connect(dock->band_table, &QTableWidget::cellDoubleClicked, this, [this] { editBandAsked(); });

    // The stored bands become the table and curves at once, through adopt.
    readSettings();
}

TimeSeriesPresenter::~TimeSeriesPresenter() {
    // The curves belong here; they leave the chart, which may still exist.
    for (const auto& curve : curves_)
        curve->detach();
}

// --- the rows ------------------------------------------------------------------------------------

void TimeSeriesPresenter::addSpectrum(const QVector<double>& wavelengths,
                                      const QVector<double>& values) {
    // Without bands there is nothing to evaluate, so the spectrum is dropped.
    if (bands_.isEmpty())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    double elapsed = 0.0;
    // The first live row since the clock was restarted: when rows from files exist it goes after
    // them, at the later of the last row's elapsed time and the wall-clock distance from the first
    // row. E.g. first row at 10:00:00 with elapsed 0, last row at 120 s, now 10:05:00: the new row
    // is at 300 s.
    if (!clock_.isValid()) {
        // Rows of files before the first live row: this one follows them.
        if (!series_.isEmpty())
            elapsed_offset_ =
                std::max(series_.elapsed(series_.size() - 1),
                         double(series_.time(0).msecsTo(now)) / 1000.0 - series_.elapsed(0));
        clock_.start();
        elapsed = elapsed_offset_;
    } else {
        // Later rows count on from that offset, in seconds.
        elapsed = elapsed_offset_ + double(clock_.nsecsElapsed()) / 1e9;
    }
    // One value per column of the followed bands, in their order.
    series_.append(elapsed, now, SeriesBand::evaluate(followed_, wavelengths, values));
    // Unexported rows make closing the window ask first.
    unexported_ = true;
    redraw_limiter_->schedule();
}

// Dark: white text and lines on dark grey; light: black on white.
void TimeSeriesPresenter::applyTheme(bool dark) {
    dock->chart->setColours(dark ? QColor(Qt::white) : QColor(Qt::black),
                            dark ? QColor(37, 37, 37) : QColor(Qt::white));
    dock->chart->replot();
}

// Each run start marks a break in the series.
void TimeSeriesPresenter::runStarted() {
    series_.breakLine();
}

bool TimeSeriesPresenter::discardRowsAsked(const QString& why) {
    // An empty series is never asked about; otherwise the question names the reason and the row
    // count.
    if (series_.isEmpty())
        return true;
    return confirm(QStringLiteral("%1 The %2 points recorded are forgotten; export them first "
                                  "if you need them. Go on?")
                       .arg(why)
                       .arg(series_.size()));
}

bool TimeSeriesPresenter::clear() {
    // Declining leaves the rows and returns false.
    if (!discardRowsAsked(QStringLiteral("The time series is cleared.")))
        return false;
    series_.clear();
    unexported_ = false;
    // The next live row starts again at elapsed 0, since no rows remain to follow.
    restartClock();
    dock->follow_box->setChecked(true);
    redraw();
    return true;
}

bool TimeSeriesPresenter::confirmClose() {
    // Asked again until the rows are exported: Quit lets the window close, any answer other than
    // Export keeps it open, and a cancelled file choice or failed write asks once more.
    while (unexported_) {
        QuitQuestion question(main_window,
                              QStringLiteral("The time series is not exported: the %1 points "
                                             "recorded are lost when the window closes.")
                                  .arg(series_.size()));
        QAbstractButton* export_button =
            question.add(QStringLiteral("Export…"), QMessageBox::AcceptRole);
        QAbstractButton* quit =
            question.add(QStringLiteral("Quit without exporting"), QMessageBox::DestructiveRole);
        QAbstractButton* answer = question.ask();
        if (answer == quit)
            return true;
        if (answer != export_button)
            return false;
        const QString path = choose_csv();
        // A failed export has said why; the question comes again.
        if (!path.isEmpty())
            exportCsv(path);
    }
    return true;
}

// --- the bands -----------------------------------------------------------------------------------

bool TimeSeriesPresenter::setBands(const QVector<Band>& bands) {
    // Declining keeps both the bands and the rows.
    if (!discardRowsAsked(QStringLiteral("The bands change.")))
        return false;
    adopt(bands);
    saveSettings();
    return true;
}

// Replaces the bands with no question: the series gets the new bands' columns and every recorded
// row is dropped.
void TimeSeriesPresenter::adopt(const QVector<Band>& bands) {
    bands_ = bands;
    // followed_ holds the bands' SeriesBand parts in the same order as bands_, which column
    // numbers rely on.
    followed_.clear();
    for (const Band& band : bands_)
        followed_ << band.band;
    series_.reset(SeriesBand::columns(followed_));
    unexported_ = false;
    restartClock();
    fillTable();
    // Curves come after the table; redraw needs one curve per band.
    rebuildCurves();
    redraw();
}

void TimeSeriesPresenter::restartClock() {
    clock_.invalidate();
    elapsed_offset_ = 0.0;
}

std::optional<TimeSeriesPresenter::Band>
TimeSeriesPresenter::askBand(const std::optional<Band>& current, int position) {
    // Only bands before `position` are passed to the dialog; deleteBandAsked checks only later
    // bands for ratios that use the deleted one.
    QStringList earlier;
    for (int b = 0; b < position && b < bands_.size(); ++b)
        earlier << bands_[b].band.label();
    SeriesBandDialog dialog(earlier, main_window);
    if (current)
        dialog.setBand(current->band, current->drawn);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // An edited band keeps its colour and on state; a new one gets a random colour.
    Band band = current.value_or(Band{});
    if (!current)
        band.colour = Rgb::random_colour();
    band.band = dialog.band();
    band.drawn = dialog.drawn();
    return band;
}

void TimeSeriesPresenter::addBandAsked() {
    // A new band goes last, so every existing band is offered to the dialog.
    const auto band = askBand(std::nullopt, int(bands_.size()));
    if (!band)
        return;
    QVector<Band> bands = bands_;
    bands << *band;
    setBands(bands);
}

void TimeSeriesPresenter::editBandAsked() {
    // Nothing happens without a valid selected row.
    const int row = selectedRow();
    if (row < 0)
        return;
    const auto band = askBand(bands_[row], row);
    if (!band)
        return;
    QVector<Band> bands = bands_;
    bands[row] = *band;
    setBands(bands);
}

void TimeSeriesPresenter::deleteBandAsked() {
    const int row = selectedRow();
    if (row < 0)
        return;
    // A band used by a later ratio cannot go; the user is told which ratio to delete first.
    for (int b = row + 1; b < bands_.size(); ++b) {
        const SeriesBand& later = bands_[b].band;
        if (later.kind == SeriesBand::Kind::Ratio &&
            (later.numerator == row || later.denominator == row)) {
            NotifyUser(main_window, QStringLiteral("Time Series"),
                       QStringLiteral("%1 is part of the ratio %2: delete the ratio first.")
                           .arg(bands_[row].band.label(), later.label()))
                .show();
            return;
        }
    }
    QVector<Band> bands = bands_;
    bands.removeAt(row);
    // Ratios after the deleted band point one place further up.
    for (int b = row; b < bands.size(); ++b) {
        SeriesBand& later = bands[b].band;
        if (later.kind != SeriesBand::Kind::Ratio)
            continue;
        if (later.numerator > row)
            --later.numerator;
        if (later.denominator > row)
            --later.denominator;
    }
    setBands(bands);
}

// A colour change keeps the recorded rows: it is saved directly instead of going through setBands.
void TimeSeriesPresenter::colourAsked() {
    const int row = selectedRow();
    if (row < 0)
        return;
    const auto colour = choose_colour(bands_[row].colour);
    if (!colour)
        return;
    bands_[row].colour = *colour;
    // curves_ and bands_ share indices, so the row's curve takes the new pen at once.
    curves_[std::size_t(row)]->setPen(toQColor(*colour), PEN_WIDTH);
    saveSettings();
    fillTable();
    redraw();
}

void TimeSeriesPresenter::toggleBand(int row, bool on) {
    // An out-of-range row or an unchanged state does nothing.
    if (row < 0 || row >= bands_.size() || bands_[row].on == on)
        return;
    bands_[row].on = on;
    // Hiding a band only detaches its curve; its values are still recorded.
    curves_[std::size_t(row)]->attach(on ? dock->chart : nullptr);
    showValueAxes();
    saveSettings();
    redraw();
}

int TimeSeriesPresenter::selectedRow() const {
    const int row = dock->band_table->currentRow();
    // -1 for no selection or a row past the bands.
    return row >= 0 && row < bands_.size() ? row : -1;
}

// The column a band draws from: the column counts of all earlier bands, plus the drawn quantity's
// offset for a Peak. E.g. a 1-column band 0 and a Peak band 1 drawing height (1) give column 2.
int TimeSeriesPresenter::drawnColumn(int band) const {
    int column = 0;
    for (int b = 0; b < band; ++b)
        column += bands_[b].band.columnCount();
    return column + (bands_[band].band.kind == SeriesBand::Kind::Peak ? bands_[band].drawn : 0);
}

void TimeSeriesPresenter::fillTable() {
    QTableWidget* table = dock->band_table;
    // Blocking signals keeps setItem from firing itemChanged and so toggleBand.
    const QSignalBlocker blocker(table);
    table->setRowCount(int(bands_.size()));
    // Columns: on check box, label, description, colour swatch; the table owns the new items.
    for (int row = 0; row < bands_.size(); ++row) {
        auto* on = new QTableWidgetItem;
        on->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        on->setCheckState(bands_[row].on ? Qt::Checked : Qt::Unchecked);
        table->setItem(row, 0, on);
        table->setItem(row, 1, new QTableWidgetItem(bands_[row].band.label()));
        table->setItem(row, 2, new QTableWidgetItem(description(bands_, row)));
        auto* colour = new QTableWidgetItem;
        colour->setBackground(toQColor(bands_[row].colour));
        table->setItem(row, 3, colour);
    }
}

// A peak's centre (0) and FWHM (2) are in nanometres and go on the right axis; its height and
// every other band go on the left.
bool TimeSeriesPresenter::drawnInNanometres(int band) const {
    const Band& drawn = bands_[band];
    return drawn.band.kind == SeriesBand::Kind::Peak && drawn.drawn != 1;
}

void TimeSeriesPresenter::rebuildCurves() {
    // Curves leave the chart before they are destroyed.
    for (const auto& curve : curves_)
        curve->detach();
    curves_.clear();
    for (int b = 0; b < bands_.size(); ++b) {
        const Band& band = bands_[b];
        auto curve = std::make_unique<SpectrumCurve>(band.band.label());
        curve->setPen(toQColor(band.colour), PEN_WIDTH);
        // Every band curve is drawn at z 20.
        curve->setZ(20.0);
        curve->setYAxis(drawnInNanometres(b) ? QwtPlot::yRight : QwtPlot::yLeft);
        if (band.on)
            curve->attach(dock->chart);
        curves_.push_back(std::move(curve));
    }
    showValueAxes();
}

// The right axis gets its own "Peak" scale in nm only while a shown band draws in nanometres.
void TimeSeriesPresenter::showValueAxes() {
    bool nanometres = false;
    for (int b = 0; b < bands_.size(); ++b)
        nanometres = nanometres || (bands_[b].on && drawnInNanometres(b));
    if (nanometres)
        dock->chart->setRightAxisOwnScale(QStringLiteral("Peak"), QStringLiteral("nm"));
    else
        dock->chart->setRightAxisOwnScale({});
}

// --- chart ---------------------------------------------------------------------------------------

void TimeSeriesPresenter::updatePointsLabel() {
    // The label guides an empty series and notes that recording goes on while paused.
    QString text = series_.isEmpty()
                       ? (bands_.isEmpty() ? QStringLiteral("Add a band to follow it during a run.")
                                           : QStringLiteral("No points yet."))
                       : QStringLiteral("%1 points").arg(series_.size());
    if (dock->pause_action->isChecked())
        text += QStringLiteral(" (chart paused; every spectrum is still recorded)");
    dock->points_label->setText(text);
}

void TimeSeriesPresenter::redraw() {
    // The label is updated even while paused; the chart is not.
    updatePointsLabel();
    if (dock->pause_action->isChecked())
        return;
    WhitePlot* chart = dock->chart;
    const bool follow = dock->follow_box->isChecked();
    const bool clock = dock->clock_box->isChecked();
    // Clock time is drawn in milliseconds since the epoch, as the date scale reads them.
    const double origin =
        series_.isEmpty() ? 0.0
                          : double(series_.time(0).toMSecsSinceEpoch()) - series_.elapsed(0) * 1e3;
    const double scale = clock ? 1e3 : 1.0;
    const double shift = clock ? origin : 0.0;
    double from = 0.0;
    double to = series_.isEmpty() ? 0.0 : series_.elapsed(series_.size() - 1);
    // Without Follow the visible x range is turned back into elapsed seconds, so only that span is
    // resampled.
    if (!follow) {
        const QwtScaleDiv& x = chart->axisScaleDiv(QwtPlot::xBottom);
        from = (x.lowerBound() - shift) / scale;
        to = (x.upperBound() - shift) / scale;
    }
    // The canvas width in pixels sets the bucket count, never below 100.
    const int buckets = std::max(chart->canvas()->width(), 100);
    for (int b = 0; b < bands_.size() && b < int(curves_.size()); ++b) {
        if (!bands_[b].on)
            continue;
        QVector<QPointF> points = series_.drawn(drawnColumn(b), from, to, buckets);
        if (clock)
            for (QPointF& point : points)
                point.setX(shift + point.x() * scale);
        curves_[std::size_t(b)]->setSamples(points);
    }
    // Following: all three axes fit the data again.
    if (follow) {
        for (const int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft), int(QwtPlot::yRight)})
            chart->setAxisAutoScale(axis, true);
    }
    chart->replot();
}

// --- export and files ----------------------------------------------------------------------------

void TimeSeriesPresenter::status(const QString& message) const {
    // Without a main window presenter no message is shown.
    if (MainWindowPresenter* presenter = main_window->main_window_presenter)
        presenter->updateStatusBar(message, false);
}

bool TimeSeriesPresenter::exportCsv(const QString& path) {
    // An empty failure string means the file was written.
    const QString failure = SeriesCsv::write(path, series_);
    if (!failure.isEmpty()) {
        NotifyUser(main_window, QStringLiteral("Export Error"),
                   QStringLiteral("The time series was not written: %1").arg(failure))
            .show();
        return false;
    }
    // Only a successful write clears the unexported mark and remembers the folder for the next
    // export.
    unexported_ = false;
    ExportFolder::remember(path);
    status(QStringLiteral("Time series of %1 points exported to %2")
               .arg(series_.size())
               .arg(QDir::toNativeSeparators(path)));
    return true;
}

void TimeSeriesPresenter::exportCsvAsked() {
    const QString path = choose_csv();
    if (!path.isEmpty())
        exportCsv(path);
}

bool TimeSeriesPresenter::loadFromFiles(const QStringList& paths) {
    // The files are evaluated at the bands, so at least one is needed.
    if (bands_.isEmpty()) {
        NotifyUser(main_window, QStringLiteral("Time Series"),
                   QStringLiteral("Add a band first: the series follows the bands."))
            .show();
        return false;
    }
    if (!discardRowsAsked(QStringLiteral("A series is built from the files.")))
        return false;
    // Files that cannot be used are left out and logged, and the rest make the series.
    SeriesFromFiles::Result result = SeriesFromFiles::build(paths, followed_);
    for (const QString& failure : result.failures)
        qCWarning(lcTimeSeries).noquote() << QStringLiteral("Left out %1").arg(failure);
    series_ = std::move(result.series);
    unexported_ = false;
    // A live run that follows builds on these rows: addSpectrum places its first row after them.
    restartClock();
    dock->show();
    dock->follow_box->setChecked(true);
    redraw();
    QString message =
        QStringLiteral("Time series of %1 of %2 files").arg(series_.size()).arg(paths.size());
    if (!result.failures.isEmpty())
        message += QStringLiteral("; left out %1").arg(result.failures.join(QStringLiteral("; ")));
    status(message);
    // True only when at least one file gave a row.
    return !series_.isEmpty();
}

void TimeSeriesPresenter::seriesFromFilesAsked() {
    const QStringList paths = choose_files();
    // An empty list means the file dialog was cancelled.
    if (!paths.isEmpty())
        loadFromFiles(paths);
}

// --- settings ------------------------------------------------------------------------------------

void TimeSeriesPresenter::readSettings() {
    QSettings settings;
    settings.beginGroup(GROUP);
    const StoredBands::Read stored = StoredBands::read(settings);
    settings.endGroup();
    QVector<Band> bands;
    for (const StoredBands::Entry& entry : stored.entries)
        bands << Band{entry.band, entry.colour.value_or(Rgb::random_colour()), entry.on,
                      entry.drawn};
    adopt(bands);
    // The notice is non-empty only when stored entries were dropped.
    if (stored.notice.isEmpty())
        return;
    // Said once: the settings are written back without what was dropped.
    settings_notice_ = stored.notice;
    qCWarning(lcTimeSeries).noquote() << settings_notice_;
    // Writing back without the dropped entries keeps the notice from coming again next start.
    saveSettings();
}

void TimeSeriesPresenter::showSettingsNotice() {
    if (settings_notice_.isEmpty())
        return;
    // The notice is taken out as it is shown, so it appears once; the box is non-modal and deletes
    // itself when closed.
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Time Series"),
                        std::exchange(settings_notice_, QString()), QMessageBox::Ok, main_window);
    box->setObjectName(QStringLiteral("series_settings_notice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

void TimeSeriesPresenter::saveSettings() const {
    // The whole band list is written each time, with colour, on state and drawn quantity.
    QVector<StoredBands::Entry> entries;
    for (const Band& band : bands_)
        entries << StoredBands::Entry{band.band, band.colour, band.on, band.drawn};
    QSettings settings;
    settings.beginGroup(GROUP);
    StoredBands::write(settings, entries);
}
