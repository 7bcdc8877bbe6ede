#pragma once

#include <QList>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class SpectrometerPlotPresenter;
class SpectrometerPlotView;

// The spectrum plot's display-properties panel: the "Plot Properties" switches (Autoscale, Grid,
// Peaks, Widths, Spectrum Colours), each forwarded to the plot's presenter, and the "Cursor"
// read-out that the presenter fills with the pointer position.
class PlotDisplayPropertiesView : public QWidget {
    Q_OBJECT

public:
    // Takes the plot view's presenter, which exists already; without a plot view (or before it
    // has a presenter) the switches change nothing but themselves.
    explicit PlotDisplayPropertiesView(SpectrometerPlotView* plot_view, QWidget* parent = nullptr);

    // Each box's state change, with its check state (0 unchecked, 2 checked), to its operation.
    void makeConnections();

    // Forward the check state to the plot presenter's matching toggle.
    void showSpectrum(int checked);
    void showPeaks(int checked);
    void showWidths(int checked);
    void showGrid(int checked);
    void autorange(int checked);

    SpectrometerPlotPresenter* const presenter;

    QGroupBox* show_groupbox;
    QCheckBox* autorange_checkbox;
    QCheckBox* show_grid_checkbox;
    QCheckBox* find_peaks_checkbox;
    QCheckBox* widths_checkbox;
    QCheckBox* show_spectrum_checkbox;
    QGroupBox* cursor_pos_groupbox;
    QLabel* x_pos_label;
    QLabel* y_pos_label;
    // Peaks, Widths, Grid, Autoscale, Spectrum Colours: the order in which the plot reads its
    // display settings.
    QList<QCheckBox*> checkboxes;
};
