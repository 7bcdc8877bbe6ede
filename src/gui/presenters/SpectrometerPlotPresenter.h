#pragma once

#include "models/Workspace.h"
#include "presenters/PeakOverlay.h"
#include "presenters/PlotCurves.h"
#include "presenters/PlotSettings.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>
#include <utility>

class MainWindow;
class PlotExportActions;
class PointerReadout;
class QCheckBox;
class QwtPlotGrid;
class RateLimiter;
class SpectrometerPlotView;
class ViewNavigator;
class WhitePlot;
class WorkspaceView;

// The spectrum plot's presenter, which ties the plot's parts to the workspace and the device:
// the curves (one per workspace row, the selected one in front with the colour band), the peak
// and width markers of the selected spectrum, the view and its navigation, the pointer read-out,
// export, the display options and their settings, redraws at most at a screen's rate, and the
// step that re-arms the device after every plotted frame.
class SpectrometerPlotPresenter : public QObject {
    Q_OBJECT

public:
    using PlotDataItem = PlotCurves::Entry;

    static constexpr double PEN_WIDTH = PlotCurves::PEN_WIDTH;
    static constexpr int MAX_VISIBLE_PLOTS = 50;
    // The plot is never redrawn more often than a screen refreshes.
    static constexpr int MAX_REPLOTS_PER_SECOND = 60;
    // While files are loaded curves come by the hundred: the plot shows them this often.
    static constexpr int LOAD_REPLOTS_PER_SECOND = 10;
    // Where a peak label's top-left corner sits from its peak: nm to the left, data units above.
    static constexpr double LABEL_X_OFFSET = PeakOverlay::LABEL_X_OFFSET;
    static constexpr double LABEL_Y_OFFSET = PeakOverlay::LABEL_Y_OFFSET;

    SpectrometerPlotPresenter(SpectrometerPlotView* plot_view, MainWindow* main_window,
                              QObject* parent = nullptr);
    ~SpectrometerPlotPresenter() override;

    // --- settings --------------------------------------------------------------------------------
    void readUserDefaults();
    void readPlotDefaults();
    // The peak search conditions, then the smoothing panel.
    void readFindPeaksDefaults();
    void savePlotConfig();

    // --- the plot widget -------------------------------------------------------------------------
    // Builds the plot widget inside the view; called once by the view.
    void createPlotWindow();
    // "Counts", "Transmission/Reflection" or "Absorbance Units".
    void setYAxisLabel(const QString& label);
    // Pointer read-out for a position on the plot canvas (canvas pixels).
    void mouseMoved(const QPoint& position);

    // Re-arms the device after a frame or a drawn spectrum, unless the user has stopped.
    void plotAdded();

    // --- one curve per workspace row -------------------------------------------------------------
    // A new curve at `index` for a row just inserted, drawn over the row's spectrum's own
    // wavelengths, measured or `loaded` alike (the device's table only when the row has no
    // spectrum).
    void addPlotDataItem(const Workspace::Dataset& dataset, int index, bool show, bool loaded);
    // Unchecks the oldest checked rows while more than MAX_VISIBLE_PLOTS are checked.
    void limitVisiblePlots();
    void removePlotDataItem(int index);
    void toggleShowPlotItem(int index, bool show);
    // Brings the selected row's curve to the front (with the band when colours are on).
    void toggleShowSelectedPlotDataItem(int index, int previous_index);
    void showPlotItem(int index);
    void addPlotItem(int index);
    // Whether the row's curve is on the plot; false for a row without an entry.
    bool isShown(int index) const { return curves.isShown(index); }
    void updatePlotItem(const QVector<double>& x, const QVector<double>& y, int index);
    void updatePlotColour(int index, const Rgb& colour);
    // The last curve takes its spectrum's colour.
    void refreshLastPlotItem();
    // Files are being loaded (true) or no longer: redraws at LOAD_REPLOTS_PER_SECOND meanwhile,
    // and a redraw still due is made when the load ends.
    void setLoading(bool loading);
    // Puts the shown entries' curves on the plot and takes the hidden ones off.
    void updatePlot();
    // Takes every curve and marker off the plot.
    void clearPlot();
    // Empties the entry list.
    void clearPlotItems();
    const QList<PlotDataItem>& plotDataItems() const { return curves.entries(); }

    // --- display options -------------------------------------------------------------------------
    void toggleAutorange(int checked);
    void enableAutoRange(bool on);
    // Fits the y range to the last entry's finite values.
    void autorange();
    void toggleShowGrid(int checked);
    void toggleDarkTheme();
    void toggleLightTheme();
    void swapFgBgColours(const QColor& front, const QColor& back);
    void toggleShowVisibleSpectrum(int checked);
    void showVisibleSpectrum(int checked);

    // --- view ------------------------------------------------------------------------------------
    // Any navigation by the user switches Autoscale off.
    void navigated();

    // --- peaks and widths ------------------------------------------------------------------------
    void toggleShowPeaks(int checked);
    void toggleShowWidths(int checked);
    void analysePeakWidthData();
    void showPeaksWidths(int row);
    void handlePeakWidthProperties(const QVector<double>& data, const QVector<double>& wavelengths);
    void hidePeaks();
    void hideWidths();
    void hidePeaksWidths();

    // Number of checked rows; the workspace presenter counts rows in and out.
    int visible_plots_no = 0;
    // show_peaks, show_widths, show_grid, autorange, show_spectrum; 0 off, any other value on.
    QMap<QString, int> plot_properties;
    // height, threshold, prominence, width.
    QMap<QString, double> peak_properties;
    QColor foreground_colour = Qt::black;
    // The curves, one per workspace row.
    PlotCurves curves;
    // The peak and width markers of the selected spectrum.
    PeakOverlay overlay;
    // Zoom, pan and the view's menu; built with the plot widget.
    ViewNavigator* navigator = nullptr;
    // Export and Copy Image; built with the plot widget.
    PlotExportActions* exports = nullptr;

private:
    WorkspaceView* workspaceView() const;
    Workspace* workspace() const;
    WhitePlot* plotWindow() const;
    int currentRow() const;
    QCheckBox* checkbox(const char* object_name) const;
    bool flag(const QString& key) const { return plot_properties.value(key, 0) != 0; }
    // The smoothing panel's points and order while smoothing is on.
    std::optional<std::pair<int, int>> smoothingParameters() const;
    void refusePeaks();
    // Finds and draws the peaks and widths of a row's curve on the values drawn: smoothed while
    // smoothing is on, raw otherwise. Every request for markers comes here.
    void markPeaksWidths(int index);
    // Asks for a redraw: at once when the last one is at least a screen frame ago, else when
    // that time has passed; requests in between make one redraw.
    void requestReplot();
    void replotNow();
    // Whether spectra come faster than the screen shows them: a continuous run is under way.
    bool live() const;
    // The status bar's message.
    void status(const QString& message) const;

    SpectrometerPlotView* plot_view;
    MainWindow* main_window;
    std::unique_ptr<QwtPlotGrid> grid;
    QColor background_colour = Qt::white;
    // Redraws, at most MAX_REPLOTS_PER_SECOND.
    RateLimiter* replot_limiter;
    // Redraws while files are loaded, at most LOAD_REPLOTS_PER_SECOND.
    RateLimiter* load_replot_limiter;
    bool loading = false;
    PointerReadout* pointer = nullptr;
    // During a live run the peaks and widths are found for the drawn spectrum only, just before
    // it is drawn: the row whose markers wait, or -1.
    int overlay_row = -1;
    // Whether the view was ever fitted or set: until then the first data is fitted, so that a
    // first spectrum is never shown clipped.
    bool view_set = false;
    // The smoothing settings as stored, written back when no panel exists.
    PlotSettings::Smoothing stored_smoothing;
};
