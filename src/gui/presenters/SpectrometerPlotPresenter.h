#pragma once

#include "app/RateLimiter.h"
#include "data/Rgb.h"
#include "models/Workspace.h"
#include "presenters/PeakOverlay.h"
#include "presenters/PlotExporter.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPoint>
#include <QRectF>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class MainWindow;
class QCheckBox;
class QwtPlotGrid;
class QwtPlotItem;
class SpectrometerPlotView;
class SpectrumCurve;
class ViewNavigator;
class WhitePlot;
class WorkspaceView;

// The spectrum plot's presenter: one curve per workspace row at the row's position, the
// selected curve in front, the y range fitted to the newest spectrum, the grid, the pointer
// read-out, the dark and light looks, the peak and width markers of the selected spectrum, the
// visible-colour band under it, and the step that re-arms the device after every plotted frame.
// It keeps its display options and the peak search conditions in the settings store.
class SpectrometerPlotPresenter : public QObject {
    Q_OBJECT

public:
    // What the plot holds for one workspace row, at the row's position.
    struct PlotDataItem {
        // The row's curve; the same object for the row's whole life, on the plot while shown.
        std::shared_ptr<SpectrumCurve> plot;
        // Whether the row is checked, i.e. whether its curve belongs on the plot.
        bool show = true;
        // The pen colour: pure red for a curve added during a continuous run until it is
        // refreshed, the spectrum's colour otherwise.
        Rgb colour;
        QVector<double> x;
        QVector<double> y;
    };

    static constexpr double PEN_WIDTH = 1.2;
    static constexpr int MAX_VISIBLE_PLOTS = 50;
    static constexpr int MAX_POINTER_UPDATES_PER_SECOND = 60;
    // The plot is never redrawn more often than a screen refreshes.
    static constexpr int MAX_REPLOTS_PER_SECOND = 60;
    static constexpr double FILL_LEVEL = 0.0;
    // Where a peak label's top-left corner sits from its peak: nm to the left, data units above.
    static constexpr double LABEL_X_OFFSET = PeakOverlay::LABEL_X_OFFSET;
    static constexpr double LABEL_Y_OFFSET = PeakOverlay::LABEL_Y_OFFSET;

    SpectrometerPlotPresenter(SpectrometerPlotView* plot_view, MainWindow* main_window,
                              QObject* parent = nullptr);
    ~SpectrometerPlotPresenter() override;

    // --- settings --------------------------------------------------------------------------------
    void readUserDefaults();
    void readPlotDefaults();
    // The peak search conditions (group "Peak Finder"), then the smoothing panel ("Smoothing").
    void readFindPeaksDefaults();
    void savePlotConfig();

    // --- the plot widget -------------------------------------------------------------------------
    // Builds the plot widget inside the view; called once by the view.
    void createPlotWindow();
    // "Counts", "Transmission/Reflection" or "Absorbance Units".
    void setYAxisLabel(const QString& label);
    // Pointer read-out for a position on the plot canvas (canvas pixels).
    void mouseMoved(const QPoint& position);
    // "X: 546.07 nm" and "Y: 812.25".
    static QString xPositionText(double x);
    static QString yPositionText(double y);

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
    bool isShown(int index) const;
    void updatePlotItem(const QVector<double>& x, const QVector<double>& y, int index);
    void updatePlotColour(int index, const Rgb& colour);
    // The last curve takes its spectrum's colour.
    void refreshLastPlotItem();
    // Puts the shown entries' curves on the plot and takes the hidden ones off.
    void updatePlot();
    // Takes every curve and marker off the plot.
    void clearPlot();
    // Empties the entry list.
    void clearPlotItems();
    const QList<PlotDataItem>& plotDataItems() const { return plot_data_items; }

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

    // --- view and export -------------------------------------------------------------------------
    // The bounds of the shown curves' finite samples; an invalid rectangle when none is shown.
    QRectF shownDataBounds() const;
    // Any navigation by the user switches Autoscale off.
    void navigated();
    // The drawn curves with their spectra's names, for a legend.
    QVector<PlotExporter::LegendEntry> legendEntries() const;
    // Writes the plot as shown; says in the status bar where it went, or why not in a box.
    bool exportPlot(const QString& path, const PlotExporter::Options& options);
    // Asks for a file, a size and a resolution, then exports; nothing when cancelled.
    void exportPlotAsked();
    // Puts the plot as shown, with its legend, on the clipboard as an image.
    void copyImage();
    // Chooses where and how to export; no value when the user cancels. Replaceable (tests).
    std::function<std::optional<std::pair<QString, PlotExporter::Options>>(QWidget*)> choose_export;
    ViewNavigator* navigator = nullptr;

    // --- peaks and widths ------------------------------------------------------------------------
    void toggleShowPeaks(int checked);
    void toggleShowWidths(int checked);
    void analysePeakWidthData();
    void showPeaksWidths(int row);
    void handlePeakWidthProperties(const QVector<double>& data, const QVector<double>& wavelengths);
    void showPeaks(const QVector<double>& data, const QVector<double>& wavelengths,
                   const QVector<int>& peaks);
    void showWidths(const QVector<double>& data, const QVector<double>& wavelengths,
                    const QVector<int>& peaks);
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
    // The peak and width markers of the selected spectrum.
    PeakOverlay overlay;
    // The visible-colour band: a gradient along x in plot coordinates, 380 to 750 nm.
    QBrush brush;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WorkspaceView* workspaceView() const;
    Workspace* workspace() const;
    WhitePlot* plotWindow() const;
    int currentRow() const;
    QCheckBox* checkbox(const char* object_name) const;
    bool flag(const QString& key) const { return plot_properties.value(key, 0) != 0; }
    void setPen(SpectrumCurve& curve, const QColor& colour) const;
    // The smoothing panel's points and order while smoothing is on.
    std::optional<std::pair<int, int>> smoothingParameters() const;
    void refusePeaks();
    // Finds and draws the peaks and widths of a row's spectrum (smoothed while smoothing is on).
    void markPeaksWidths(int index);
    // Asks for a redraw: at once when the last one is at least a screen frame ago, else when
    // that time has passed; requests in between make one redraw.
    void requestReplot();
    void replotNow();
    // Whether spectra come faster than the screen shows them: a continuous run is under way.
    bool live() const;

    SpectrometerPlotView* plot_view;
    MainWindow* main_window;
    QList<PlotDataItem> plot_data_items;
    std::unique_ptr<QwtPlotGrid> grid;
    QColor background_colour = Qt::white;
    // Redraws, at most MAX_REPLOTS_PER_SECOND.
    RateLimiter replot_limiter;
    // During a live run the peaks and widths are found for the drawn spectrum only, just before
    // it is drawn: the row whose markers wait, or -1.
    int overlay_row = -1;
    // Shows the pointer's wavelength and value: `x` and `y` say which of the two it gives (over
    // an axis only that axis's one).
    void pointerOver(const QPoint& canvas_position, bool x, bool y);
    // The pointer read-out, at most MAX_POINTER_UPDATES_PER_SECOND, for the latest position.
    QPoint pointer_position;
    bool pointer_x = true;
    bool pointer_y = true;
    // Whether the view was ever fitted or set: until then the first data is fitted, so that a
    // first spectrum is never shown clipped.
    bool view_set = false;
    RateLimiter pointer_limiter;
    // The smoothing settings as stored, written back when no panel exists.
    bool smoothing_enabled = false;
    int smoothing_points = 20;
    int smoothing_order = 2;
};
