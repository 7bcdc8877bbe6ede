#pragma once

#include <QWidget>

#include <memory>

namespace Ui {
class MainViewForm;
}

class MainWindow;
class QLabel;
class MeasurementSettingsView;
class Spectrometer;
class SpectrometerPlotView;
class ToolBoxView;
class WorkspaceView;

// The main window's central widget: the spectrum plot above the settings row on the left, the
// spectra list above the toolbox on the right.
class MainView : public QWidget {
    Q_OBJECT

public:
    explicit MainView(MainWindow* main_window, QWidget* parent = nullptr);
    ~MainView() override;

    // Closes the spectrometer's port (the application is closing).
    void close();

    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    SpectrometerPlotView* plot_view;
    WorkspaceView* workspace_view;
    ToolBoxView* toolbox_view;
    MeasurementSettingsView* measurement_settings_view;
    // One line above the plot, shown while a corrected type uses a background or reference
    // measured with other settings than those in force.
    QLabel* stale_warning_label;
    // Under the plot and the panels: a status message too long for the status bar, whole and
    // wrapped, while the bar shows it.
    QLabel* message_label = nullptr;

private:
    std::unique_ptr<Ui::MainViewForm> ui;
};
