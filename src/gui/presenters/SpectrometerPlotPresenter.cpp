#include "presenters/SpectrometerPlotPresenter.h"

#include "app/Defaults.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "numeric/SpectrometerPlotModel.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/ViewNavigator.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "views/ExportPlotDialog.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SmoothingView.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/NotifyUser.h"
#include "widgets/RgbColour.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include "widgets/SpectrumListView.h"
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QSettings>
#include <QSpinBox>
#include <QStandardItem>
#include <QStandardItemModel>
#include <qwt_plot_canvas.h>
#include <qwt_plot_grid.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <algorithm>
#include <cmath>
#include <tuple>

namespace {

const QString PLOT_GROUP = QStringLiteral("Plot Properties");
const QString SMOOTHING_GROUP = QStringLiteral("Smoothing");
const QString PEAK_FINDER_GROUP = QStringLiteral("Peak Finder");

const QString SHOW_PEAKS = QStringLiteral("show_peaks");
const QString SHOW_WIDTHS = QStringLiteral("show_widths");
const QString SHOW_GRID = QStringLiteral("show_grid");
const QString AUTORANGE = QStringLiteral("autorange");
const QString SHOW_SPECTRUM = QStringLiteral("show_spectrum");

const QString HEIGHT = QStringLiteral("height");
const QString THRESHOLD = QStringLiteral("threshold");
const QString PROMINENCE = QStringLiteral("prominence");
const QString WIDTH = QStringLiteral("width");

constexpr double CURVE_Z = 20.0;
constexpr double GRID_Z = 10.0;

const QColor DARK_BACK(37, 37, 37);

} // namespace

SpectrometerPlotPresenter::SpectrometerPlotPresenter(SpectrometerPlotView* view, MainWindow* window,
                                                     QObject* parent)
    : QObject(parent)
    , brush(SpectrumCurve::visibleBand())
    , plot_view(view)
    , main_window(window)
    , replot_limiter(
          MAX_REPLOTS_PER_SECOND, [this] { replotNow(); }, this)
    , pointer_limiter(
          MAX_POINTER_UPDATES_PER_SECOND,
          [this] { pointerOver(pointer_position, pointer_x, pointer_y); }, this) {
    peak_properties = {{HEIGHT, PeakFinderDefaults::MIN_HEIGHT},
                       {THRESHOLD, PeakFinderDefaults::MIN_THRESHOLD},
                       {PROMINENCE, PeakFinderDefaults::MIN_PROMINENCE},
                       {WIDTH, PeakFinderDefaults::MIN_WIDTH}};
}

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
    return current.isValid() ? current.row() : -1;
}

QCheckBox* SpectrometerPlotPresenter::checkbox(const char* object_name) const {
    if (!plot_view->plot_properties_view)
        return nullptr;
    return plot_view->plot_properties_view->findChild<QCheckBox*>(QLatin1String(object_name));
}

void SpectrometerPlotPresenter::setPen(SpectrumCurve& curve, const QColor& colour) const {
    curve.setPen(colour, PEN_WIDTH);
}

std::optional<std::pair<int, int>> SpectrometerPlotPresenter::smoothingParameters() const {
    const SmoothingView* panel = plot_view->smoothing_view;
    if (!panel || !panel->isChecked())
        return std::nullopt;
    return panel->smoothingParameters();
}

void SpectrometerPlotPresenter::requestReplot() {
    replot_limiter.schedule();
}

void SpectrometerPlotPresenter::replotNow() {
    // The markers of a spectrum that arrived since the last redraw, unless its curve has gone
    // from the plot since (a newer one then follows).
    if (const int row = std::exchange(overlay_row, -1);
        isShown(row) && plot_data_items.at(row).plot->plot()) {
        hidePeaksWidths();
        markPeaksWidths(row);
    }
    if (plotWindow())
        plotWindow()->replot();
}

bool SpectrometerPlotPresenter::live() const {
    const MainWindowPresenter* presenter = main_window->main_window_presenter;
    return presenter && presenter->continuousRunInProgress();
}

// --- settings ------------------------------------------------------------------------------------

void SpectrometerPlotPresenter::readUserDefaults() {
    readPlotDefaults();
    readFindPeaksDefaults();
}

void SpectrometerPlotPresenter::readPlotDefaults() {
    plot_properties.clear();
    QSettings settings;
    settings.beginGroup(PLOT_GROUP);
    struct Option {
        QString key;
        void (SpectrometerPlotPresenter::*toggle)(int);
        const char* box;
    };
    const Option options[] = {
        {SHOW_PEAKS, &SpectrometerPlotPresenter::toggleShowPeaks, "find_peaks_checkbox"},
        {SHOW_WIDTHS, &SpectrometerPlotPresenter::toggleShowWidths, "widths_checkbox"},
        {SHOW_GRID, &SpectrometerPlotPresenter::toggleShowGrid, "show_grid_checkbox"},
        {AUTORANGE, &SpectrometerPlotPresenter::toggleAutorange, "autorange_checkbox"},
        {SHOW_SPECTRUM, &SpectrometerPlotPresenter::toggleShowVisibleSpectrum,
         "show_spectrum_checkbox"},
    };
    for (const Option& option : options) {
        // Stored check states (2) as well as booleans (1) mean on.
        const bool on = settings.value(option.key, 0).toInt() != 0;
        plot_properties[option.key] = on ? 1 : 0;
        (this->*option.toggle)(on ? 1 : 0);
        if (QCheckBox* box = checkbox(option.box))
            box->setChecked(on);
    }
    settings.endGroup();
}

void SpectrometerPlotPresenter::readFindPeaksDefaults() {
    QSettings settings;
    settings.beginGroup(PEAK_FINDER_GROUP);
    peak_properties.clear();
    peak_properties[HEIGHT] =
        settings.value(QStringLiteral("Min Height"), PeakFinderDefaults::MIN_HEIGHT).toDouble();
    peak_properties[THRESHOLD] =
        settings.value(QStringLiteral("Min Threshold"), PeakFinderDefaults::MIN_THRESHOLD)
            .toDouble();
    peak_properties[PROMINENCE] =
        settings.value(QStringLiteral("Min Prominence"), PeakFinderDefaults::MIN_PROMINENCE)
            .toDouble();
    peak_properties[WIDTH] =
        settings.value(QStringLiteral("Min Width"), PeakFinderDefaults::MIN_WIDTH).toDouble();
    settings.endGroup();

    settings.beginGroup(SMOOTHING_GROUP);
    smoothing_enabled = settings.value(QStringLiteral("enabled"), 0).toInt() != 0;
    smoothing_points = settings.value(QStringLiteral("points"), 20).toInt();
    smoothing_order = settings.value(QStringLiteral("order"), 2).toInt();
    settings.endGroup();
    if (SmoothingView* panel = plot_view->smoothing_view) {
        panel->setChecked(smoothing_enabled);
        // Points first: they set the order's maximum, so a stored order above it is lowered.
        panel->point_spinbox->setValue(smoothing_points);
        panel->order_spinbox->setValue(smoothing_order);
    }
}

void SpectrometerPlotPresenter::savePlotConfig() {
    QSettings settings;
    settings.beginGroup(PLOT_GROUP);
    for (const QString& key : {SHOW_GRID, AUTORANGE, SHOW_SPECTRUM, SHOW_PEAKS, SHOW_WIDTHS})
        settings.setValue(key, plot_properties.value(key, 0));
    settings.endGroup();

    bool enabled = smoothing_enabled;
    int points = smoothing_points;
    int order = smoothing_order;
    if (const SmoothingView* panel = plot_view->smoothing_view) {
        enabled = panel->isChecked();
        std::tie(points, order) = panel->smoothingParameters();
    }
    settings.beginGroup(SMOOTHING_GROUP);
    settings.setValue(QStringLiteral("enabled"), enabled ? 1 : 0);
    settings.setValue(QStringLiteral("points"), points);
    settings.setValue(QStringLiteral("order"), order);
    settings.endGroup();
}

// --- the plot widget -----------------------------------------------------------------------------

void SpectrometerPlotPresenter::createPlotWindow() {
    auto* plot = new WhitePlot(QStringLiteral("Wavelength"), QStringLiteral("nm"),
                               QStringLiteral("Counts"), {}, true, plot_view);
    plot->setObjectName(QStringLiteral("plot_window"));
    plot_view->plot_window = plot;
    overlay.setPlot(plot);
    // Curves and markers belong to this presenter, which adds and removes them all the time.
    plot->setAutoDelete(false);
    plot->setAutoFillBackground(true);
    plot->setCanvasBackground(background_colour);
    // The x range hugs the curves instead of growing to the next round tick.
    plot->axisScaleEngine(QwtPlot::xBottom)->setAttribute(QwtScaleEngine::Floating, true);
    plot->setAxisAutoScale(QwtPlot::xBottom, true);
    plot->setAxisAutoScale(QwtPlot::yLeft, true);
    plot->setContextMenuPolicy(Qt::NoContextMenu);
    plot->canvas()->setCursor(Qt::CrossCursor);
    plot->canvas()->setMouseTracking(true);
    plot->canvas()->installEventFilter(this);
    // The read-out follows the pointer over the two axes as well.
    for (const int axis : {int(QwtPlot::xBottom), int(QwtPlot::yLeft)}) {
        plot->axisWidget(axis)->setMouseTracking(true);
        plot->axisWidget(axis)->installEventFilter(this);
    }

    navigator = new ViewNavigator(plot, this);
    navigator->setDataBounds([this] { return shownDataBounds(); });
    connect(navigator, &ViewNavigator::navigated, this, &SpectrometerPlotPresenter::navigated);
    connect(navigator, &ViewNavigator::exportRequested, this,
            &SpectrometerPlotPresenter::exportPlotAsked);
    connect(navigator, &ViewNavigator::copyImageRequested, this,
            &SpectrometerPlotPresenter::copyImage);

    grid = std::make_unique<QwtPlotGrid>();
    grid->setZ(GRID_Z);
    grid->enableX(true);
    grid->enableY(true);

    connect(plot, &WhitePlot::sigPlotChanged, this, &SpectrometerPlotPresenter::plotAdded);
    swapFgBgColours(foreground_colour, background_colour);
}

void SpectrometerPlotPresenter::setYAxisLabel(const QString& label) {
    plotWindow()->setAxisLabel(QwtPlot::yLeft, label);
}

bool SpectrometerPlotPresenter::eventFilter(QObject* watched, QEvent* event) {
    WhitePlot* plot = plotWindow();
    if (event->type() != QEvent::MouseMove || !plot)
        return QObject::eventFilter(watched, event);
    QWidget* canvas = plot->canvas();
    const auto* mouse = static_cast<QMouseEvent*>(event);
    bool over = true;
    if (watched == canvas) {
        pointer_x = pointer_y = true;
        pointer_position = mouse->pos();
    } else if (watched == plot->axisWidget(QwtPlot::xBottom) ||
               watched == plot->axisWidget(QwtPlot::yLeft)) {
        // Over an axis: the value of that axis at the pointer, in the canvas's coordinates.
        const bool x_axis = watched == plot->axisWidget(QwtPlot::xBottom);
        pointer_x = x_axis;
        pointer_y = !x_axis;
        pointer_position = canvas->mapFromGlobal(mouse->globalPos());
    } else {
        over = false;
    }
    // The latest position is shown, at once or at the next slot.
    if (over)
        pointer_limiter.trigger();
    return QObject::eventFilter(watched, event);
}

QString SpectrometerPlotPresenter::xPositionText(double x) {
    return QStringLiteral("X: %1 nm").arg(x, 0, 'f', 2);
}

QString SpectrometerPlotPresenter::yPositionText(double y) {
    return QStringLiteral("Y: %1").arg(y, 0, 'f', 2);
}

void SpectrometerPlotPresenter::mouseMoved(const QPoint& position) {
    pointerOver(position, true, true);
}

void SpectrometerPlotPresenter::pointerOver(const QPoint& position, bool x, bool y) {
    WhitePlot* plot = plotWindow();
    if (!plot)
        return;
    const QRect canvas = plot->canvas()->rect();
    // Over an axis only that axis's coordinate has to lie along the canvas.
    if ((x && (position.x() < canvas.left() || position.x() > canvas.right())) ||
        (y && (position.y() < canvas.top() || position.y() > canvas.bottom())))
        return;
    PlotDisplayPropertiesView* panel = plot_view->plot_properties_view;
    if (!panel)
        return;
    if (x)
        panel->x_pos_label->setText(
            xPositionText(plot->invTransform(QwtPlot::xBottom, position.x())));
    if (y)
        panel->y_pos_label->setText(
            yPositionText(plot->invTransform(QwtPlot::yLeft, position.y())));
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
    PlotDataItem item;
    item.show = show;
    item.colour = spectrometer->is_continuous ? Rgb{255, 0, 0} : dataset.colour;
    item.y = dataset.values.value_or(QVector<double>());
    // Every curve is drawn over its record's own wavelengths, the ones its file holds: a
    // spectrum measured before a recalibration keeps the wavelengths it was measured with. A
    // loaded record is no different.
    static_cast<void>(loaded);
    item.x = spectrometer->wavelengths;
    if (Workspace* ws = workspace())
        if (const auto spectrum = ws->getSpectrum(index))
            item.x = spectrum->wavs();

    item.plot = std::make_shared<SpectrumCurve>();
    SpectrumCurve& curve = *item.plot;
    setPen(curve, toQColor(item.colour));
    curve.setBrush(flag(SHOW_SPECTRUM) ? brush : QBrush(Qt::NoBrush));
    curve.setBaseline(FILL_LEVEL);
    curve.setZ(CURVE_Z);
    curve.setSamples(item.x, item.y);
    // On the plot from here; its notice re-arms the device before the entry is recorded.
    plotWindow()->signalledAttach(item.plot.get());
    if (!show)
        curve.detach();

    plot_data_items.insert(std::clamp(index, 0, int(plot_data_items.size())), item);
    enableAutoRange(flag(AUTORANGE));
    limitVisiblePlots();
    // A first spectrum is never shown clipped: with Autoscale off and no view set yet, the
    // view fits the data once.
    if (!view_set && show && curve.hasFiniteSamples())
        view_set = flag(AUTORANGE) || (navigator && navigator->fitToData());
    requestReplot();
}

void SpectrometerPlotPresenter::limitVisiblePlots() {
    if (visible_plots_no <= MAX_VISIBLE_PLOTS)
        return;
    Workspace* ws = workspace();
    if (!ws)
        return;
    const QList<QStandardItem*> checked = ws->getCheckedSpectraModelItems();
    const int excess = int(checked.size()) - MAX_VISIBLE_PLOTS;
    // Unchecking goes through the workspace's item-change handling, which hides the curve and
    // lowers the count.
    for (int i = 0; i < excess; ++i)
        checked.at(i)->setCheckState(Qt::Unchecked);
}

void SpectrometerPlotPresenter::removePlotDataItem(int index) {
    if (index < 0 || index >= plot_data_items.size())
        return;
    const PlotDataItem& entry = plot_data_items.at(index);
    if (entry.show) {
        --visible_plots_no;
        hidePeaksWidths();
    }
    entry.plot->detach();
    plot_data_items.removeAt(index);
    if (overlay_row == index)
        overlay_row = -1;
    else if (overlay_row > index)
        --overlay_row;
    requestReplot();
}

void SpectrometerPlotPresenter::toggleShowPlotItem(int index, bool show) {
    if (index < 0 || index >= plot_data_items.size())
        return;
    PlotDataItem& entry = plot_data_items[index];
    entry.show = show;
    if (!show) {
        entry.plot->detach();
        hidePeaksWidths();
    } else if (!entry.plot->plot()) {
        showPlotItem(index);
    }
    if (flag(SHOW_SPECTRUM)) {
        showVisibleSpectrum(0);
        showVisibleSpectrum(1);
    }
    requestReplot();
}

void SpectrometerPlotPresenter::toggleShowSelectedPlotDataItem(int index, int previous_index) {
    if (index < 0 || index >= plot_data_items.size())
        return;
    const Spectrometer* spectrometer = main_window->spectrometer;
    PlotDataItem& entry = plot_data_items[index];
    if (!(spectrometer->is_running && spectrometer->is_continuous)) {
        const int last = int(plot_data_items.size()) - 1;
        if (index != last)
            if (const auto spectrum = workspace()->getSpectrum(index)) {
                entry.colour = spectrum->colour();
                setPen(*entry.plot, toQColor(entry.colour));
            }
        if (flag(SHOW_SPECTRUM) && index == currentRow()) {
            const int previous = previous_index == -1 ? last : previous_index;
            if (previous >= 0 && previous < plot_data_items.size())
                plot_data_items[previous].plot->setBrush(Qt::NoBrush);
            entry.plot->setBrush(brush);
        }
    }
    // Attached again, the curve is drawn above all others.
    entry.plot->detach();
    addPlotItem(index);
}

void SpectrometerPlotPresenter::showPlotItem(int index) {
    PlotDataItem& entry = plot_data_items[index];
    if (Workspace* ws = workspace())
        if (const auto spectrum = ws->getSpectrum(index))
            entry.colour = spectrum->colour();
    setPen(*entry.plot, toQColor(entry.colour));
    addPlotItem(index);
}

void SpectrometerPlotPresenter::addPlotItem(int index) {
    PlotDataItem& entry = plot_data_items[index];
    entry.plot->attach(plotWindow());
    hidePeaksWidths();
    requestReplot();
    WorkspaceView* view = workspaceView();
    const bool deleting = view && view->workspace_view_presenter &&
                          view->workspace_view_presenter->deletion_in_progress;
    if (deleting || (!flag(SHOW_PEAKS) && !flag(SHOW_WIDTHS)))
        return;
    if (live()) {
        // Found just before the next redraw, for the spectrum then drawn.
        overlay_row = index;
        return;
    }
    markPeaksWidths(index);
}

void SpectrometerPlotPresenter::markPeaksWidths(int index) {
    Workspace* ws = workspace();
    const auto spectrum = ws ? ws->getSpectrum(index) : nullptr;
    if (!spectrum)
        return;
    QVector<double> data = spectrum->data();
    if (const auto smoothing = smoothingParameters()) {
        const auto [points, order] = *smoothing;
        if (order >= 1 && order < points && points <= spectrum->data().size()) {
            spectrum->smoothData(points, order);
            data = spectrum->smoothed_data().value_or(data);
        }
    }
    handlePeakWidthProperties(data, spectrum->wavs());
}

bool SpectrometerPlotPresenter::isShown(int index) const {
    return index >= 0 && index < plot_data_items.size() && plot_data_items.at(index).show;
}

void SpectrometerPlotPresenter::updatePlotItem(const QVector<double>& x, const QVector<double>& y,
                                               int index) {
    if (index < 0 || index >= plot_data_items.size())
        return;
    PlotDataItem& entry = plot_data_items[index];
    entry.x = x;
    entry.y = y;
    entry.plot->setSamples(x, y);
    requestReplot();
}

void SpectrometerPlotPresenter::updatePlotColour(int index, const Rgb& colour) {
    if (index < 0 || index >= plot_data_items.size())
        return;
    PlotDataItem& entry = plot_data_items[index];
    entry.colour = colour;
    setPen(*entry.plot, toQColor(colour));
    requestReplot();
}

void SpectrometerPlotPresenter::refreshLastPlotItem() {
    if (plot_data_items.isEmpty())
        return;
    const int last = plot_data_items.size() - 1;
    Workspace* ws = workspace();
    if (!ws)
        return;
    if (const auto spectrum = ws->getSpectrum(last))
        updatePlotColour(last, spectrum->colour());
}

void SpectrometerPlotPresenter::updatePlot() {
    for (const PlotDataItem& entry : plot_data_items) {
        if (entry.show && !entry.plot->plot())
            entry.plot->attach(plotWindow());
        else if (!entry.show)
            entry.plot->detach();
    }
    requestReplot();
}

void SpectrometerPlotPresenter::clearPlot() {
    for (const PlotDataItem& entry : plot_data_items)
        entry.plot->detach();
    hidePeaksWidths();
    requestReplot();
}

void SpectrometerPlotPresenter::clearPlotItems() {
    plot_data_items.clear();
    visible_plots_no = 0;
    overlay_row = -1;
}

// --- display options -----------------------------------------------------------------------------

void SpectrometerPlotPresenter::toggleAutorange(int checked) {
    QCheckBox* box = checkbox("autorange_checkbox");
    if (box)
        box->setEnabled(false);
    plot_properties[AUTORANGE] = checked != 0 ? 1 : 0;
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
    if (on)
        autorange();
    requestReplot();
}

void SpectrometerPlotPresenter::autorange() {
    if (!flag(AUTORANGE) || plot_data_items.isEmpty() || !plotWindow())
        return;
    const SpectrumCurve& curve = *plot_data_items.last().plot;
    if (!curve.hasFiniteSamples())
        return;
    const QRectF bounds = curve.boundingRect();
    const auto [low, high] = ViewNavigator::paddedSpan(bounds.top(), bounds.bottom());
    if (!std::isfinite(low) || !std::isfinite(high))
        return;
    // Ends auto-scaling of y only; x keeps following the curves.
    plotWindow()->setAxisScale(QwtPlot::yLeft, low, high);
}

void SpectrometerPlotPresenter::toggleShowGrid(int checked) {
    plot_properties[SHOW_GRID] = checked != 0 ? 1 : 0;
    if (!grid || !plotWindow())
        return;
    if (checked != 0)
        grid->attach(plotWindow());
    else
        grid->detach();
    requestReplot();
}

void SpectrometerPlotPresenter::toggleDarkTheme() {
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
    if (grid) {
        // An opaque line between the two colours: quiet on either background.
        const QColor line((front.red() + 3 * back.red()) / 4,
                          (front.green() + 3 * back.green()) / 4,
                          (front.blue() + 3 * back.blue()) / 4);
        grid->setPen(line, 0.0, Qt::SolidLine);
    }
    showPeaksWidths(currentRow());
    requestReplot();
}

void SpectrometerPlotPresenter::toggleShowVisibleSpectrum(int checked) {
    QCheckBox* box = checkbox("show_spectrum_checkbox");
    if (box)
        box->setEnabled(false);
    plot_properties[SHOW_SPECTRUM] = checked;
    showVisibleSpectrum(checked);
    if (box)
        box->setEnabled(true);
}

void SpectrometerPlotPresenter::showVisibleSpectrum(int checked) {
    int row = currentRow();
    if (row == -1)
        row = int(plot_data_items.size()) - 1;
    if (row < 0 || row >= plot_data_items.size())
        return;
    if (checked != 0) {
        plot_data_items[row].plot->setBrush(brush);
    } else {
        for (const PlotDataItem& entry : plot_data_items)
            entry.plot->setBrush(Qt::NoBrush);
    }
    requestReplot();
}

// --- view and export -----------------------------------------------------------------------------

QRectF SpectrometerPlotPresenter::shownDataBounds() const {
    QRectF bounds;
    for (const PlotDataItem& entry : plot_data_items) {
        if (!entry.show || !entry.plot->plot() || !entry.plot->hasFiniteSamples())
            continue;
        const QRectF curve = entry.plot->boundingRect();
        bounds = bounds.isNull() ? curve : bounds.united(curve);
    }
    return bounds;
}

void SpectrometerPlotPresenter::navigated() {
    view_set = true;
    if (!flag(AUTORANGE))
        return;
    // The box's handler switches autoscaling off; without the box it is switched off here.
    if (QCheckBox* box = checkbox("autorange_checkbox"))
        box->setChecked(false);
    if (flag(AUTORANGE))
        toggleAutorange(0);
}

QVector<PlotExporter::LegendEntry> SpectrometerPlotPresenter::legendEntries() const {
    QVector<PlotExporter::LegendEntry> entries;
    const Workspace* ws = workspace();
    for (int row = 0; row < plot_data_items.size(); ++row) {
        const PlotDataItem& entry = plot_data_items.at(row);
        if (!entry.show || !entry.plot->plot())
            continue;
        const auto spectrum = ws ? ws->getSpectrum(row) : nullptr;
        entries.append({entry.plot.get(), spectrum ? spectrum->name() : QString()});
    }
    return entries;
}

bool SpectrometerPlotPresenter::exportPlot(const QString& path,
                                           const PlotExporter::Options& options) {
    WhitePlot* plot = plotWindow();
    if (!plot)
        return false;
    replot_limiter.flush();
    const QString failure = PlotExporter::exportTo(plot, legendEntries(), path, options);
    if (!failure.isEmpty()) {
        NotifyUser(main_window, QStringLiteral("Export Error"), failure).show();
        return false;
    }
    if (main_window->main_window_presenter)
        main_window->main_window_presenter->updateStatusBar(
            QStringLiteral("Plot exported to %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void SpectrometerPlotPresenter::exportPlotAsked() {
    const auto chosen =
        choose_export ? choose_export(main_window) : ExportPlotDialog::ask(main_window);
    if (chosen)
        exportPlot(chosen->first, chosen->second);
}

void SpectrometerPlotPresenter::copyImage() {
    WhitePlot* plot = plotWindow();
    if (!plot)
        return;
    replot_limiter.flush();
    QGuiApplication::clipboard()->setImage(
        PlotExporter::image(plot, legendEntries(), plot->size()));
    if (main_window->main_window_presenter)
        main_window->main_window_presenter->updateStatusBar(
            QStringLiteral("Plot image copied to the clipboard"));
}

// --- peaks and widths ----------------------------------------------------------------------------

void SpectrometerPlotPresenter::toggleShowPeaks(int checked) {
    QCheckBox* box = checkbox("find_peaks_checkbox");
    if (box)
        box->setEnabled(false);
    plot_properties[SHOW_PEAKS] = checked;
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
    plot_properties[SHOW_WIDTHS] = checked;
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
    if (row < 0 || row != currentRow() || !isShown(row))
        return;
    Workspace* ws = workspace();
    const auto spectrum = ws ? ws->getSpectrum(row) : nullptr;
    if (!spectrum)
        return;
    hidePeaksWidths();
    handlePeakWidthProperties(spectrum->data(), spectrum->wavs());
}

void SpectrometerPlotPresenter::handlePeakWidthProperties(const QVector<double>& data,
                                                          const QVector<double>& wavelengths) {
    if (!flag(SHOW_WIDTHS) && !flag(SHOW_PEAKS))
        return;
    const SpectrometerPlotModel::PeakSearch search = SpectrometerPlotModel::findPeaks(
        data, peak_properties.value(HEIGHT), peak_properties.value(THRESHOLD),
        peak_properties.value(PROMINENCE), peak_properties.value(WIDTH));
    if (search.peaks.isEmpty())
        return;
    if (search.peaks.size() >= PeakFinderDefaults::MAX_NUM_PEAKS) {
        refusePeaks();
        return;
    }
    if (flag(SHOW_WIDTHS))
        showWidths(data, wavelengths, search.peaks);
    if (flag(SHOW_PEAKS))
        showPeaks(data, wavelengths, search.peaks);
}

void SpectrometerPlotPresenter::refusePeaks() {
    main_window->stopDataStream();
    for (const char* name : {"find_peaks_checkbox", "widths_checkbox"})
        if (QCheckBox* box = checkbox(name))
            box->setChecked(false);
    // The boxes' handlers switch both overlays off; without them (or with boxes already clear)
    // the flags are switched off here, so the next spectrum is not refused again.
    if (flag(SHOW_PEAKS))
        toggleShowPeaks(0);
    if (flag(SHOW_WIDTHS))
        toggleShowWidths(0);
    hidePeaksWidths();
    NotifyUser(main_window, QStringLiteral("Peaks Error"),
               QStringLiteral("Too many peaks obtained, consider adjusting peak properties in "
                              "Tools."))
        .show();
}

void SpectrometerPlotPresenter::showPeaks(const QVector<double>& data,
                                          const QVector<double>& wavelengths,
                                          const QVector<int>& peaks) {
    overlay.showPeaks(data, wavelengths, peaks, foreground_colour, background_colour);
    requestReplot();
}

void SpectrometerPlotPresenter::showWidths(const QVector<double>& data,
                                           const QVector<double>& wavelengths,
                                           const QVector<int>& peaks) {
    overlay.showWidths(data, wavelengths, peaks, foreground_colour, background_colour);
    requestReplot();
}

void SpectrometerPlotPresenter::hidePeaks() {
    if (overlay.hidePeaks())
        requestReplot();
}

void SpectrometerPlotPresenter::hideWidths() {
    if (overlay.hideWidths())
        requestReplot();
}

void SpectrometerPlotPresenter::hidePeaksWidths() {
    hidePeaks();
    hideWidths();
}
