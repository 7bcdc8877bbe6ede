#pragma once

#include "data/Rgb.h"
#include "models/Workspace.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

class MainWindow;
class SpectrometerPlotView;

// The spectrum plot's presenter. Until the plot draws spectra it offers what acquisition control
// and the workspace rely on: re-arming the device after each frame and each added spectrum, the
// y-axis label, and one entry per workspace row with its shown state, colour and values. The
// other operations are marked where they wait for the plot's curves, markers and settings.
class SpectrometerPlotPresenter : public QObject {
    Q_OBJECT

public:
    // What the plot holds for one workspace row, at the row's position.
    struct PlotDataItem {
        // Whether the row is checked, i.e. whether its curve belongs on the plot.
        bool show = true;
        // The pen colour: pure red for a curve added during a continuous run until it is
        // refreshed, the spectrum's colour otherwise.
        Rgb colour;
        QVector<double> x;
        QVector<double> y;
    };

    SpectrometerPlotPresenter(SpectrometerPlotView* plot_view, MainWindow* main_window,
                              QObject* parent = nullptr);

    // Re-arms the device after a frame or a drawn spectrum, unless the user has stopped.
    void plotAdded();
    // "Counts", "Transmission/Reflection" or "Absorbance Units".
    void setYAxisLabel(const QString& label);

    // --- one entry per workspace row -----------------------------------------------------------
    // A new entry at `index` for a row just inserted: drawn over the device's wavelengths, or
    // over the spectrum's own when it was `loaded` from a file. As a new curve on the plot does,
    // it re-arms the device first.
    void addPlotDataItem(const Workspace::Dataset& dataset, int index, bool show, bool loaded);
    // Drops the entry of a removed row; a shown entry lowers visible_plots_no.
    void removePlotDataItem(int index);
    // Records whether the row's curve belongs on the plot.
    void toggleShowPlotItem(int index, bool show);
    // Whether the row's curve is on the plot; false for a row without an entry.
    bool isShown(int index) const;
    // Replaces the entry's values (smoothing changes).
    void updatePlotItem(const QVector<double>& x, const QVector<double>& y, int index);
    // The last entry takes its spectrum's colour.
    void refreshLastPlotItem();
    // Empties the entry list.
    void clearPlotItems();
    const QList<PlotDataItem>& plotDataItems() const { return plot_data_items; }

    // Number of checked rows; the workspace presenter counts rows in and out.
    int visible_plots_no = 0;

    // Awaiting the spectrum curves: bringing the selected one to the front.
    void toggleShowSelectedPlotDataItem(int index, int previous_index) {
        static_cast<void>(index);
        static_cast<void>(previous_index);
    }
    // Awaiting the spectrum curves: nothing is drawn yet to remove or put back.
    void clearPlot() {}
    void updatePlot() {}
    // Awaiting the peak and width markers: there are none to remove yet.
    void hidePeaksWidths() {}
    // Awaiting the plot's stored display options.
    void readUserDefaults() {}
    void savePlotConfig() {}
    // Awaiting the plot's dark and light looks.
    void toggleDarkTheme() {}
    void toggleLightTheme() {}

private:
    Workspace* workspace() const;

    SpectrometerPlotView* plot_view;
    MainWindow* main_window;
    QList<PlotDataItem> plot_data_items;
};
