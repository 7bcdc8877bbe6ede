#pragma once

#include <QObject>
#include <QString>

class MainWindow;
class PeakFinderView;
class SpectrometerPlotPresenter;

// The peak finder window's presenter. The conditions live in the spectrum plot presenter's
// `peak_properties`; this presenter shows them in the window's edits, applies edited texts to
// that map (redrawing the peak labels) and stores them in the settings group "Peak Finder".
class PeakFinderPresenter : public QObject {
    Q_OBJECT

public:
    PeakFinderPresenter(PeakFinderView* view, MainWindow* main_window,
                        SpectrometerPlotPresenter* plot_presenter, QObject* parent = nullptr);

    // Each edit shows the current value of its condition.
    void populateWithValues();
    // Each edit shows the default of its condition; the plot and the settings are left alone.
    void resetValues();
    // Reads the four edits into the conditions (a text that is not a finite number keeps that
    // condition's value), redraws or removes the peak labels and stores the conditions.
    void updatePeakProperties();
    // Writes the four conditions to the settings group "Peak Finder".
    void saveUserDefaults();

    // A decimal in its shortest form that reads back as the same number, whole numbers with
    // ".0" ("10000.0", "0.0", "12.5").
    static QString valueText(double value);

private:
    PeakFinderView* const view;
    MainWindow* const main_window;
    SpectrometerPlotPresenter* const plot_presenter;
};
