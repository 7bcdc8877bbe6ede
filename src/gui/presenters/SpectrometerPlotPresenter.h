#pragma once

#include <QObject>
#include <QString>

class MainWindow;
class SpectrometerPlotView;

// The spectrum plot's presenter. Until the plot draws spectra it offers what acquisition control
// relies on: re-arming the device after each frame and the y-axis label. The other operations
// are marked where they wait for the plot's curves, markers and settings.
class SpectrometerPlotPresenter : public QObject {
    Q_OBJECT

public:
    SpectrometerPlotPresenter(SpectrometerPlotView* plot_view, MainWindow* main_window,
                              QObject* parent = nullptr);

    // Re-arms the device after a frame or a drawn spectrum, unless the user has stopped.
    void plotAdded();
    // "Counts", "Transmission/Reflection" or "Absorbance Units".
    void setYAxisLabel(const QString& label);

    // Awaiting the peak and width markers: there are none to remove yet.
    void hidePeaksWidths() {}
    // Awaiting the spectrum curves: there is no last curve to recolour yet.
    void refreshLastPlotItem() {}
    // Awaiting the plot's stored display options.
    void readUserDefaults() {}
    void savePlotConfig() {}
    // Awaiting the plot's dark and light looks.
    void toggleDarkTheme() {}
    void toggleLightTheme() {}

private:
    SpectrometerPlotView* plot_view;
    MainWindow* main_window;
};
