/*
 * Drives the spectrum plot. It builds the plot widget with its pointer readout, navigator, export
 * actions and grid, and keeps one curve per workspace row in curves. It also applies the display
 * options, the themes and the peak and width markers. Redraws go through two rate limiters, a
 * slower one while loading, so a burst of changes leads to few replots. Markers are found from the
 * current row's drawn samples; during a continuous run they are deferred through overlay_row to
 * the next redraw. plot_properties holds the display flags loaded from and saved with
 * PlotSettings.
 */
#include "presenters/SpectrometerPlotPresenter.h"

#include "app/Defaults.h"
#include "app/RateLimiter.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "numeric/SpectrometerPlotModel.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/PlotExportActions.h"
#include "presenters/PointerReadout.h"
#include "presenters/ViewNavigator.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SmoothingView.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/NotifyUser.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/SpectrumListView.h"
#include "widgets/WhitePlot.h"

#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QStandardItem>
#include <QStandardItemModel>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_scale_engine.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

using Keys = PlotSettings;

// Below the curves' z of 20, so the grid lines stay behind the spectra.
constexpr double GRID_Z = 10.0;

// The dark theme's background and the light theme's foreground.
const QColor DARK_BACK(37, 37, 37);

} // namespace

// peak_properties starts at the defaults so a search before readUserDefaults still has conditions;
// both limiters call replotNow and differ only in rate.
SpectrometerPlotPresenter::SpectrometerPlotPresenter(SpectrometerPlotView* view, MainWindow* window,
                                                     QObject* parent)
    : QObject(parent)
    , peak_properties(PlotSettings::defaultPeakConditions())
    , curves(SpectrumCurve::visibleBand())
    , plot_view(view)
    , main_window(window)
    , replot_limiter(new RateLimiter(
          MAX_REPLOTS_PER_SECOND, [this] { replotNow(); }, this))
    , load_replot_limiter(new RateLimiter(
          LOAD_REPLOTS_PER_SECOND, [this] { replotNow(); }, this)) {}

// The plot does not delete its items (see createPlotWindow): curves, markers and the grid are
// owned here and detach themselves from a plot that still exists.
SpectrometerPlotPresenter::~SpectrometerPlotPresenter() = default;

WorkspaceView* SpectrometerPlotPresenter::workspaceView() const {
    // The main view builds this plot before the workspace view exists.
    return main_window->main_view ? main_window->workspace_view() : nullptr;
}

Workspace* SpectrometerPlotPresenter::workspace() const {
    WorkspaceView* view = workspaceView();
    return view ? view->workspace_model : nullptr;
}

WhitePlot* SpectrometerPlotPresenter::plotWindow() const {
    return plot_view->plot_window;
}

int SpectrometerPlotPresenter::currentRow() const {
    WorkspaceView* view = workspaceView();
    if (!view || !view->workspace_list_view())
        return -1;
    const QModelIndex current = view->workspace_list_view()->currentIndex();
    // -1 stands for no current row, the same value returned when there is no list view.
    return current.isValid() ? current.row() : -1;
}

QCheckBox* SpectrometerPlotPresenter::checkbox(const char* object_name) const {
    if (!plot_view->plot_properties_view)
        return nullptr;
    // Boxes are found by object name under the properties panel; a name not found gives null, and
    // the option then changes without touching a box.
    return plot_view->plot_properties_view->findChild<QCheckBox*>(QLatin1String(object_name));
}

std::optional<std::pair<int, int>> SpectrometerPlotPresenter::smoothingParameters() const {
    const SmoothingView* panel = plot_view->smoothing_view;
    if (!panel || !panel->isChecked())
        return std::nullopt;
    return panel->smoothingParameters();
}

// While loading, the loading limiter takes the request instead, so adding many rows leads to fewer
// redraws.
void SpectrometerPlotPresenter::requestReplot() {
    (loading ? load_replot_limiter : replot_limiter)->schedule();
}

void SpectrometerPlotPresenter::setLoading(bool on) {
    loading = on;
    // A redraw still held by the loading limiter is flushed once loading ends.
    if (!on)
        load_replot_limiter->flush();
}

void SpectrometerPlotPresenter::replotNow() {
    // The markers of a spectrum that arrived since the last redraw, unless its curve has gone
    // from the plot since (a newer one then follows).
    if (const int row = std::exchange(overlay_row, -1); isShown(row) && curves.isAttached(row)) {
        // The exchange has already reset overlay_row, so a deferred row is marked only once; old
        // markers go before the new ones are drawn.
        hidePeaksWidths();
        markPeaksWidths(row);
    }
    if (plotWindow())
        plotWindow()->replot();
}

bool SpectrometerPlotPresenter::live() const {
    const MainWindowPresenter* presenter = main_window->main_window_presenter;
    // No presenter counts as no continuous run.
    return presenter && presenter->continuousRunInProgress();
}

void SpectrometerPlotPresenter::status(const QString& message) const {
    if (MainWindowPresenter* presenter = main_window->main_window_presenter)
        presenter->updateStatusBar(message);
}

// --- settings ------------------------------------------------------------------------------------

void SpectrometerPlotPresenter::readUserDefaults() {
    readPlotDefaults();
    readFindPeaksDefaults();
}

void SpectrometerPlotPresenter::readPlotDefaults() {
    const QMap<QString, int> stored = PlotSettings::readDisplayOptions();
    // Cleared first so only the five options listed below remain.
    plot_properties.clear();
    struct Option {
        QString key;
        void (SpectrometerPlotPresenter::*toggle)(int);
        const char* box;
    };
    const Option options[] = {
        {Keys::SHOW_PEAKS, &SpectrometerPlotPresenter::toggleShowPeaks, "find_peaks_checkbox"},
        {Keys::SHOW_WIDTHS, &SpectrometerPlotPresenter::toggleShowWidths, "widths_checkbox"},
        {Keys::SHOW_GRID, &SpectrometerPlotPresenter::toggleShowGrid, "show_grid_checkbox"},
        {Keys::AUTORANGE, &SpectrometerPlotPresenter::toggleAutorange, "autorange_checkbox"},
        {Keys::SHOW_SPECTRUM, &SpectrometerPlotPresenter::toggleShowVisibleSpectrum,
         "show_spectrum_checkbox"},
    };
    for (const Option& option : options) {
        const int on = stored.value(option.key, 0);
        plot_properties[option.key] = on;
        (this->*option.toggle)(on);
        // Each toggle runs with the stored value, so the option takes effect even without a panel;
        // setChecked then only notifies the box's listeners when its state actually changes.
        if (QCheckBox* box = checkbox(option.box))
            box->setChecked(on != 0);
    }
}

void SpectrometerPlotPresenter::readFindPeaksDefaults() {
    peak_properties = PlotSettings::readPeakConditions();
    // Kept so savePlotConfig still has the stored values when there is no smoothing panel.
    stored_smoothing = PlotSettings::readSmoothing();
    if (SmoothingView* panel = plot_view->smoothing_view) {
        panel->setChecked(stored_smoothing.enabled);
        // Points first: they set the order's maximum, so a stored order above it is lowered.
        panel->point_spinbox->setValue(stored_smoothing.points);
        panel->order_spinbox->setValue(stored_smoothing.order);
    }
}

void SpectrometerPlotPresenter::savePlotConfig() {
    PlotSettings::writeDisplayOptions(plot_properties);
    // Starts from the stored values, which a present panel then replaces with what it shows.
    PlotSettings::Smoothing smoothing = stored_smoothing;
    if (const SmoothingView* panel = plot_view->smoothing_view) {
        smoothing.enabled = panel->isChecked();
        // smoothingParameters gives the points first and the order second, tied in that order.
        std::tie(smoothing.points, smoothing.order) = panel->smoothingParameters();
    }
    PlotSettings::writeSmoothing(smoothing);
}

// --- the plot widget -----------------------------------------------------------------------------

void SpectrometerPlotPresenter::createPlotWindow() {
    auto* plot = new WhitePlot(QStringLiteral("Wavelength"), QStringLiteral("nm"),
                               QStringLiteral("Counts"), {}, true, plot_view);
    plot->setObjectName(QStringLiteral("plot_window"));
    plot_view->plot_window = plot;
    // The overlay and the curves attach their items to this plot, so both receive it before any
    // item is added.
    overlay.setPlot(plot);
    curves.setPlot(plot);
    // Curves and markers belong to this presenter, which adds and removes them all the time.
    plot->setAutoDelete(false);
    plot->setAutoFillBackground(true);
    // background_colour may already hold a theme chosen before the plot existed; swapFgBgColours
    // at the end applies both colours.
    plot->setCanvasBackground(background_colour);
    // The x range hugs the curves instead of growing to the next round tick.
    plot->axisScaleEngine(QwtPlot::xBottom)->setAttribute(QwtScaleEngine::Floating, true);
    plot->setAxisAutoScale(QwtPlot::xBottom, true);
    plot->setAxisAutoScale(QwtPlot::yLeft, true);
    plot->setContextMenuPolicy(Qt::NoContextMenu);
    plot->canvas()->setCursor(Qt::CrossCursor);

    // The callback writes only the texts it receives, so over an axis the other label keeps its
    // last text.
    pointer = new PointerReadout(
        plot,
        [this](const std::optional<QString>& x, const std::optional<QString>& y) {
            PlotDisplayPropertiesView* panel = plot_view->plot_properties_view;
            if (!panel)
                return;
            if (x)
                panel->x_pos_label->setText(*x);
            if (y)
                panel->y_pos_label->setText(*y);
        },
        this);

    navigator = new ViewNavigator(plot, this);
    // Fitting to the data uses only shown, attached curves with finite samples.
    navigator->setDataBounds([this] { return curves.shownBounds(); });
    connect(navigator, &ViewNavigator::navigated, this, &SpectrometerPlotPresenter::navigated);

    PlotExportActions::Hooks hooks;
    // Names are looked up by row when the export runs; a row without a spectrum gets an empty
    // name.
    hooks.legend = [this] {
        const Workspace* ws = workspace();
        return curves.legend([ws](int row) {
            const auto spectrum = ws ? ws->getSpectrum(row) : nullptr;
            return spectrum ? spectrum->name() : QString();
        });
    };
    // Both limiters are flushed so any pending redraw lands before the plot is written or copied.
    hooks.before = [this] {
        replot_limiter->flush();
        load_replot_limiter->flush();
    };
    hooks.status = [this](const QString& message) { status(message); };
    exports = new PlotExportActions(plot, main_window, std::move(hooks), this);
    connect(navigator, &ViewNavigator::exportRequested, exports, &PlotExportActions::exportAsked);
    connect(navigator, &ViewNavigator::copyImageRequested, exports, &PlotExportActions::copyImage);

    // Created here but attached only while the grid option is on.
    grid = std::make_unique<QwtPlotGrid>();
    grid->setZ(GRID_Z);
    grid->enableX(true);
    grid->enableY(true);

    // Each change notice from the plot reaches plotAdded, which continues the spectrometer's run.
    connect(plot, &WhitePlot::sigPlotChanged, this, &SpectrometerPlotPresenter::plotAdded);
    swapFgBgColours(foreground_colour, background_colour);
}

void SpectrometerPlotPresenter::setYAxisLabel(const QString& label) {
    // Needs createPlotWindow to have run; the plot is used without a check.
    plotWindow()->setAxisLabel(QwtPlot::yLeft, label);
}

void SpectrometerPlotPresenter::mouseMoved(const QPoint& position) {
    // Before createPlotWindow there is no readout, and the call does nothing.
    if (pointer)
        pointer->pointerAt(position);
}

void SpectrometerPlotPresenter::plotAdded() {
    // The spectrometer's continuation: nothing after Stop; the next frame at once within a
    // spectrum, after the delay time between spectra of a continuous run, nothing after a single
    // shot. A start asked for while the last frame task is still ending is launched as it ends.
    main_window->spectrometer->continueRun(main_window->main_window_presenter->stop_clicked);
}

// --- one curve per workspace row -----------------------------------------------------------------

void SpectrometerPlotPresenter::addPlotDataItem(const Workspace::Dataset& dataset, int index,
                                                bool show, bool loaded) {
    const Spectrometer* spectrometer = main_window->spectrometer;
    // Every curve is drawn over its record's own wavelengths, the ones its file holds: a
    // spectrum measured before a recalibration keeps the wavelengths it was measured with. A
    // loaded record is no different.
    static_cast<void>(loaded);
    // The device's current wavelengths serve when there is no workspace or no spectrum for the
    // row.
    QVector<double> x = spectrometer->wavelengths;
    if (Workspace* ws = workspace())
        if (const auto spectrum = ws->getSpectrum(index))
            x = spectrum->wavs();
    // During a continuous run the new curve is drawn red; refreshLastPlotItem later gives the last
    // curve its spectrum's colour.
    const Rgb colour = spectrometer->is_continuous ? Rgb{255, 0, 0} : dataset.colour;
    // On the plot from here; its notice re-arms the device before the entry is recorded.
    const SpectrumCurve& curve = curves.insert(index, x, dataset.values.value_or(QVector<double>()),
                                               colour, show, flag(Keys::SHOW_SPECTRUM));
    // Reapplying the option refits the y range to the last curve when autorange is on.
    enableAutoRange(flag(Keys::AUTORANGE));
    // Unchecks rows when visible_plots_no exceeds MAX_VISIBLE_PLOTS.
    limitVisiblePlots();
    // A first spectrum is never shown clipped: with Autoscale off and no view set yet, the
    // view fits the data once.
    if (!view_set && show && curve.hasFiniteSamples())
        view_set = flag(Keys::AUTORANGE) || (navigator && navigator->fitToData());
    requestReplot();
}

void SpectrometerPlotPresenter::limitVisiblePlots() {
    // Nothing to do while the count is within the limit.
    if (visible_plots_no <= MAX_VISIBLE_PLOTS)
        return;
    Workspace* ws = workspace();
    if (!ws)
        return;
    const QList<QStandardItem*> checked = ws->getCheckedSpectraModelItems();
    // The excess is counted from the checked items, earliest first; e.g. if the limit were 10, 12
    // checked rows would uncheck the first 2.
    const int excess = int(checked.size()) - MAX_VISIBLE_PLOTS;
    // Unchecking goes through the workspace's item-change handling, which hides the curve and
    // lowers the count.
    for (int i = 0; i < excess; ++i)
        checked.at(i)->setCheckState(Qt::Unchecked);
}

void SpectrometerPlotPresenter::removePlotDataItem(int index) {
    if (!curves.contains(index))
        return;
    // Only a shown row counts towards visible_plots_no, and the markers may be its own, so they
    // are hidden too.
    if (curves.isShown(index)) {
        --visible_plots_no;
        hidePeaksWidths();
    }
    curves.remove(index);
    // overlay_row follows the removal: removing its own row clears it, and a later row moves down
    // by one, e.g. 5 becomes 4 after row 2 goes.
    if (overlay_row == index)
        overlay_row = -1;
    else if (overlay_row > index)
        --overlay_row;
    requestReplot();
}

void SpectrometerPlotPresenter::toggleShowPlotItem(int index, bool show) {
    if (!curves.contains(index))
        return;
    // setShown takes a hidden curve off the plot but never attaches one, so a newly shown row is
    // attached through showPlotItem.
    curves.setShown(index, show);
    if (!show)
        hidePeaksWidths();
    else if (!curves.isAttached(index))
        showPlotItem(index);
    // Calling with 0 then 1 clears every band and puts one band under the current row, or under
    // the last row when none is current.
    if (flag(Keys::SHOW_SPECTRUM)) {
        showVisibleSpectrum(0);
        showVisibleSpectrum(1);
    }
    requestReplot();
}

void SpectrometerPlotPresenter::toggleShowSelectedPlotDataItem(int index, int previous_index) {
    if (!curves.contains(index))
        return;
    const Spectrometer* spectrometer = main_window->spectrometer;
    // During a continuous run colour and band are left alone, so the live curve stays red.
    if (!(spectrometer->is_running && spectrometer->is_continuous)) {
        const int last = curves.size() - 1;
        // The last curve is not recoloured here; refreshLastPlotItem does that.
        if (index != last)
            if (const auto spectrum = workspace()->getSpectrum(index))
                curves.setColour(index, spectrum->colour());
        if (flag(Keys::SHOW_SPECTRUM) && index == currentRow()) {
            // With no previous row the band is taken to sit under the last curve; e.g. previous -1
            // with 4 curves clears row 3.
            curves.setBand(previous_index == -1 ? last : previous_index, false);
            curves.setBand(index, true);
        }
    }
    addPlotItem(index);
}

void SpectrometerPlotPresenter::showPlotItem(int index) {
    if (Workspace* ws = workspace())
        if (const auto spectrum = ws->getSpectrum(index))
            curves.setColour(index, spectrum->colour());
    addPlotItem(index);
}

void SpectrometerPlotPresenter::addPlotItem(int index) {
    // On the plot again, above all other curves.
    curves.raise(index);
    // The previous row's markers go before any new ones are placed.
    hidePeaksWidths();
    requestReplot();
    WorkspaceView* view = workspaceView();
    // While the workspace presenter reports a deletion in progress, no markers are placed.
    const bool deleting = view && view->workspace_view_presenter &&
                          view->workspace_view_presenter->deletion_in_progress;
    if (deleting || (!flag(Keys::SHOW_PEAKS) && !flag(Keys::SHOW_WIDTHS)))
        return;
    if (live()) {
        // Found just before the next redraw, for the spectrum then drawn.
        overlay_row = index;
        return;
    }
    markPeaksWidths(index);
}

void SpectrometerPlotPresenter::markPeaksWidths(int index) {
    if (!curves.contains(index))
        return;
    // The curve's own samples: smoothed while smoothing is on, raw otherwise, exactly as drawn.
    const PlotDataItem& drawn = curves.entries().at(index);
    // Passed as data then wavelengths, y before x.
    handlePeakWidthProperties(drawn.y, drawn.x);
}

void SpectrometerPlotPresenter::updatePlotItem(const QVector<double>& x, const QVector<double>& y,
                                               int index) {
    if (!curves.contains(index))
        return;
    // The entry's stored copies change too, so later markers, bounds and legend use the new
    // samples.
    curves.setSamples(index, x, y);
    // The markers follow the curve when it is drawn anew (new smoothing settings).
    if (index == currentRow() && (flag(Keys::SHOW_PEAKS) || flag(Keys::SHOW_WIDTHS)))
        showPeaksWidths(index);
    requestReplot();
}

void SpectrometerPlotPresenter::updatePlotColour(int index, const Rgb& colour) {
    if (!curves.contains(index))
        return;
    curves.setColour(index, colour);
    requestReplot();
}

void SpectrometerPlotPresenter::refreshLastPlotItem() {
    // last is -1 for an empty list, which ends the call.
    const int last = curves.size() - 1;
    Workspace* ws = workspace();
    if (last < 0 || !ws)
        return;
    if (const auto spectrum = ws->getSpectrum(last))
        updatePlotColour(last, spectrum->colour());
}

void SpectrometerPlotPresenter::updatePlot() {
    // Shown rows come back, while curves still attached keep their stacking.
    curves.attachShown();
    requestReplot();
}

void SpectrometerPlotPresenter::clearPlot() {
    // Entries and show flags stay, so updatePlot can bring the shown curves back.
    curves.detachAll();
    hidePeaksWidths();
    requestReplot();
}

void SpectrometerPlotPresenter::clearPlotItems() {
    // Unlike clearPlot this drops the entries, so the count and the deferred row are reset with
    // them.
    curves.clear();
    visible_plots_no = 0;
    overlay_row = -1;
}

// --- display options -----------------------------------------------------------------------------

void SpectrometerPlotPresenter::toggleAutorange(int checked) {
    QCheckBox* box = checkbox("autorange_checkbox");
    if (box)
        box->setEnabled(false);
    // Any nonzero check state, such as Qt's 2, is stored as 1.
    plot_properties[Keys::AUTORANGE] = checked != 0 ? 1 : 0;
    enableAutoRange(checked != 0);
    if (box)
        box->setEnabled(true);
}

void SpectrometerPlotPresenter::enableAutoRange(bool on) {
    WhitePlot* plot = plotWindow();
    if (!plot)
        return;
    plot->setAxisAutoScale(QwtPlot::xBottom, on);
    plot->setAxisAutoScale(QwtPlot::yLeft, on);
    // Only switching on refits the y range; switching off just stops autoscaling.
    if (on)
        autorange();
    requestReplot();
}

void SpectrometerPlotPresenter::autorange() {
    if (!flag(Keys::AUTORANGE) || curves.size() == 0 || !plotWindow())
        return;
    // The range follows the last entry only, not every shown curve.
    const SpectrumCurve& curve = *curves.entries().last().plot;
    if (!curve.hasFiniteSamples())
        return;
    const QRectF bounds = curve.boundingRect();
    // In the curve's bounding rectangle top is the smallest y and bottom the largest; e.g. counts
    // from 12 to 812 give top 12 and bottom 812.
    const auto [low, high] = ViewNavigator::paddedSpan(bounds.top(), bounds.bottom());
    // If either end is not finite, the axis is left as it is.
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    // Ends auto-scaling of y only; x keeps following the curves.
    plotWindow()->setAxisScale(QwtPlot::yLeft, low, high);
}

void SpectrometerPlotPresenter::toggleShowGrid(int checked) {
    // The flag is stored even when the plot or the grid does not exist yet.
    plot_properties[Keys::SHOW_GRID] = checked != 0 ? 1 : 0;
    if (!grid || !plotWindow())
        return;
    if (checked != 0)
        grid->attach(plotWindow());
    else
        grid->detach();
    requestReplot();
}

void SpectrometerPlotPresenter::toggleDarkTheme() {
    // White text and lines on DARK_BACK.
    swapFgBgColours(Qt::white, DARK_BACK);
}

void SpectrometerPlotPresenter::toggleLightTheme() {
    swapFgBgColours(DARK_BACK, Qt::white);
}

void SpectrometerPlotPresenter::swapFgBgColours(const QColor& front, const QColor& back) {
    foreground_colour = front;
    background_colour = back;
    WhitePlot* plot = plotWindow();
    if (!plot)
        return;
    plot->setColours(front, back);
    // Each channel lies a quarter of the way from background to foreground; e.g. white on (37, 37,
    // 37) gives (91, 91, 91), and (37, 37, 37) on white gives (200, 200, 200).
    if (grid) {
        // An opaque line between the two colours: quiet on either background.
        const QColor line((front.red() + 3 * back.red()) / 4,
                          (front.green() + 3 * back.green()) / 4,
                          (front.blue() + 3 * back.blue()) / 4);
        grid->setPen(line, 0.0, Qt::SolidLine);
    }
    // The markers take the theme's colours, so the current row's markers are drawn again.
    showPeaksWidths(currentRow());
    requestReplot();
}

void SpectrometerPlotPresenter::toggleShowVisibleSpectrum(int checked) {
    QCheckBox* box = checkbox("show_spectrum_checkbox");
    if (box)
        box->setEnabled(false);
    // Stored as given, unlike the autorange flag, which is reduced to 0 or 1.
    plot_properties[Keys::SHOW_SPECTRUM] = checked;
    showVisibleSpectrum(checked);
    if (box)
        box->setEnabled(true);
}

void SpectrometerPlotPresenter::showVisibleSpectrum(int checked) {
    int row = currentRow();
    // With no current row the band goes under the last curve.
    if (row == -1)
        row = curves.size() - 1;
    if (!curves.contains(row))
        return;
    if (checked != 0)
        curves.setBand(row, true);
    else
        curves.clearBands();
    requestReplot();
}

// --- view ----------------------------------------------------------------------------------------

void SpectrometerPlotPresenter::navigated() {
    // Any navigation counts as a set view, so a later first spectrum is not refitted.
    view_set = true;
    if (!flag(Keys::AUTORANGE))
        return;
    // The box's handler switches autoscaling off; without the box it is switched off here.
    if (QCheckBox* box = checkbox("autorange_checkbox"))
        box->setChecked(false);
    // Checked again because a handler connected to the box may already have cleared the flag.
    if (flag(Keys::AUTORANGE))
        toggleAutorange(0);
}

// --- peaks and widths ----------------------------------------------------------------------------

void SpectrometerPlotPresenter::toggleShowPeaks(int checked) {
    QCheckBox* box = checkbox("find_peaks_checkbox");
    if (box)
        box->setEnabled(false);
    plot_properties[Keys::SHOW_PEAKS] = checked;
    if (checked != 0)
        analysePeakWidthData();
    else
        hidePeaks();
    if (box)
        box->setEnabled(true);
}

void SpectrometerPlotPresenter::toggleShowWidths(int checked) {
    QCheckBox* box = checkbox("widths_checkbox");
    if (box)
        box->setEnabled(false);
    plot_properties[Keys::SHOW_WIDTHS] = checked;
    if (checked != 0)
        analysePeakWidthData();
    else
        hideWidths();
    if (box)
        box->setEnabled(true);
}

void SpectrometerPlotPresenter::analysePeakWidthData() {
    showPeaksWidths(currentRow());
}

void SpectrometerPlotPresenter::showPeaksWidths(int row) {
    // Markers are placed only for the current, shown row; with no current row (-1) nothing is
    // drawn.
    if (row < 0 || row != currentRow() || !isShown(row))
        return;
    hidePeaksWidths();
    markPeaksWidths(row);
}

void SpectrometerPlotPresenter::handlePeakWidthProperties(const QVector<double>& data,
                                                          const QVector<double>& wavelengths) {
    // The search runs only while at least one overlay is on.
    if (!flag(Keys::SHOW_WIDTHS) && !flag(Keys::SHOW_PEAKS))
        return;
    const SpectrometerPlotModel::PeakSearch search = SpectrometerPlotModel::findPeaks(
        data, peak_properties.value(Keys::HEIGHT), peak_properties.value(Keys::THRESHOLD),
        peak_properties.value(Keys::PROMINENCE), peak_properties.value(Keys::WIDTH));
    // Callers have already hidden the old markers, so with no peaks the plot stays bare and no
    // redraw is asked.
    if (search.peaks.isEmpty())
        return;
    // Reaching MAX_NUM_PEAKS counts as too many, not only exceeding it.
    if (search.peaks.size() >= PeakFinderDefaults::MAX_NUM_PEAKS) {
        refusePeaks();
        return;
    }
    if (flag(Keys::SHOW_WIDTHS))
        overlay.showWidths(data, wavelengths, search.peaks, foreground_colour, background_colour);
    if (flag(Keys::SHOW_PEAKS))
        overlay.showPeaks(data, wavelengths, search.peaks, foreground_colour, background_colour);
    requestReplot();
}

void SpectrometerPlotPresenter::refusePeaks() {
    // The data stream stops first, so later spectra are not searched with the same conditions.
    main_window->stopDataStream();
    for (const char* name : {"find_peaks_checkbox", "widths_checkbox"})
        if (QCheckBox* box = checkbox(name))
            box->setChecked(false);
    // The boxes' handlers switch both overlays off; without them (or with boxes already clear)
    // the flags are switched off here, so the next spectrum is not refused again.
    if (flag(Keys::SHOW_PEAKS))
        toggleShowPeaks(0);
    if (flag(Keys::SHOW_WIDTHS))
        toggleShowWidths(0);
    hidePeaksWidths();
    NotifyUser(main_window, QStringLiteral("Peaks Error"),
               QStringLiteral("Too many peaks obtained, consider adjusting peak properties in "
                              "Tools."))
        .show();
}

void SpectrometerPlotPresenter::hidePeaks() {
    // A redraw is requested only when the overlay reports that it removed something.
    if (overlay.hidePeaks())
        requestReplot();
}

void SpectrometerPlotPresenter::hideWidths() {
    if (overlay.hideWidths())
        requestReplot();
}

void SpectrometerPlotPresenter::hidePeaksWidths() {
    // Both calls go through requestReplot, so the limiter collects their redraw requests.
    hidePeaks();
    hideWidths();
}
