#pragma once

#include "device/SpectrometerHost.h"

#include <QColor>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

namespace Ui {
class MainWindowForm;
}

class BoundedDoubleSpinBox;
class DoubleSpinBox;
class MainView;
class TimeSeriesDock;
class MainWindowPresenter;
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QThreadPool;
class QTimer;
class QToolBar;
class RunnerProgress;
class Spectrometer;
class SpectrometerPlotView;
class SplashProgress;
class ToolBoxView;
class WorkspaceView;

// The application's single top-level window. Its menus, tool bar, actions and status bar come
// from the form; the tool-bar boxes, the status-bar widgets and the central view are built here.
// It owns the spectrometer, the thread pool shared by all background tasks, the device-watch
// timer and the main presenter, and forwards every command and window event to that presenter.
class MainWindow : public QMainWindow, public SpectrometerHost {
    Q_OBJECT

public:
    explicit MainWindow(SplashProgress* init_progressbar, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Finishes the window, shows it and opens the connection dialog in its start-up form.
    void initUI();

    // --- members, in the order they come into being ------------------------------------------
    // From the form.
    QMenuBar* menu_bar;
    QToolBar* toolbar;
    QStatusBar* statusbar;
    QMenu* file_menu;
    QMenu* system_menu;
    QMenu* acquisition_menu;
    QMenu* tools_menu;
    QMenu* simulated_type_menu;
    QMenu* view_menu;
    QMenu* menuHelp;
    QAction* new_action;
    QAction* open_action;
    QAction* save_action;
    QAction* toggle_autosave_action;
    QAction* set_autosave_directory_action;
    QAction* quit_action;
    QAction* connect_to_device_action;
    QAction* reset_calibration_action;
    QAction* open_command_window_action;
    QAction* continuous_data_action;
    QAction* single_shot_data_action;
    QAction* stop_data_action;
    QAction* get_background_action;
    QAction* get_reference_action;
    QAction* calibrate_action;
    QAction* find_peaks_action;
    QAction* gaussian_action;
    QAction* fluorescent_light_action;
    QAction* toggle_dark_mode_action;
    QAction* fps_action;
    QAction* scroll_to_spectrum_action;
    QAction* keep_spectra_action;
    QAction* user_manual_action;
    QAction* check_for_updates_action;
    QAction* update_on_startup_action;
    QAction* license_action;
    QAction* about_action;
    // Built here.
    BoundedDoubleSpinBox* itime_spinbox = nullptr; // ms
    // Beside the box (and in the Experiment menu): the automatic integration time and its target.
    QAction* auto_itime_action = nullptr;
    QAction* auto_target_action = nullptr;
    DoubleSpinBox* delay_edit = nullptr; // s
    QSpinBox* acc_spin = nullptr;
    QSpinBox* avg_spin = nullptr;
    SplashProgress* const init_progressbar;
    // The theme in force; no value until the settings are read.
    std::optional<bool> is_dark_theme;
    Spectrometer* spectrometer = nullptr;
    QPushButton* stop_progress_button = nullptr;
    RunnerProgress* progressbar = nullptr;
    QLabel* device_status_label = nullptr;
    QLabel* bg_selected_label = nullptr;
    QLabel* ref_selected_label = nullptr;
    QLabel* fps_status_label = nullptr;
    MainView* main_view = nullptr;
    // The "Time Series" panel, hidden until shown from View.
    TimeSeriesDock* time_series_dock = nullptr;
    QAction* series_from_files_action = nullptr;
    MainWindowPresenter* main_window_presenter = nullptr;
    // Placed by the measurement settings view.
    QComboBox* trigger_combo = nullptr;
    QComboBox* measurement_combo = nullptr;
    QString title;
    // Makes the two simulated-source actions exclusive.
    QActionGroup* action_group = nullptr;

    // --- the views held by the central view, the pool and the device watch --------------------
    SpectrometerPlotView* plot_view() const;
    ToolBoxView* toolbox_view() const;
    WorkspaceView* workspace_view() const;
    QThreadPool* threadpool() override;
    QTimer* connection_timer() const { return connection_timer_; }

    // --- what the spectrometer asks of its host ------------------------------------------------
    bool fpsEnabled() const override;
    void startDataStream(bool continuous) override;
    void continuation() override;
    // Until the user stops.
    bool goesOn(bool completes_spectrum) const override;
    // A continuous run reads up to FRAMES_AHEAD frames while the window draws.
    int framesAhead() const override { return FRAMES_AHEAD; }
    static constexpr int FRAMES_AHEAD = 8;

    // --- operations, each forwarded to the presenter -------------------------------------------
    void checkForUpdates();
    void showAbout();
    void showLicense();
    void openManual();
    void toggleFPS(bool checked);
    void showWindow();
    void readWindowConfig();
    void toggleScrollToSpectrum(bool checked);
    void checkDeviceConnection();
    void stopFileIOProgress();
    void setAutosaveDirectory();
    void toggleAutosave(bool checked);
    void cleanSlate();
    void saveSelectedSpectra();
    void loadSpectra();
    void changePlotType(QAction* action);
    void setBackground();
    void setReference();
    void openFindPeaksWindow();
    // Pass the box's text read as a real number.
    void setAccumulationLookBack();
    void setAveragingLookBack();
    void setTriggerMode(const QString& selected);
    void setMeasurementMode(const QString& selected);
    void recallItime();
    // Commits the integration-time box (ms).
    void updateItime();
    void setDelayTime();
    void keepSpectra(bool checked);
    void calibrate();
    void resetCalibration();
    void stopDataStream();
    void toggleTheme(bool checked);
    void openCommandWindow();
    void openConnectionWindow(bool is_startup = false);
    void updateStatusBar(const QString& message, bool is_error = true);
    // Disables every action that needs a connected device.
    void disableDeviceActions();
    // Enables what a device just connected offers, a run at rest: the simulated device takes no
    // commands or calibration, and has its choice of source instead.
    void enableDeviceActions(bool simulated);
    // The actions that need a connected device; each says why it is disabled while none is.
    QList<QAction*> deviceActions() const;
    // The tooltip of a device action disabled for want of a device.
    static QString noDeviceToolTip();
    // Draws every action icon and the status bar's stop icon in the colour.
    void configureQActions(const QColor& color = Qt::black);

    // Shows an error reported by a background task, without blocking; a later error replaces the
    // box shown before.
    void showErrorDialog(const QString& error_type, const QString& error_value,
                         const std::optional<QStringList>& full_traceback = std::nullopt);
    QMessageBox* errorBox() const { return error_box_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void loadForm();
    // The "Time Series" panel, its View and Tools entries, and the spectra it follows.
    void addTimeSeries();
    void buildToolBarBoxes();
    void addMenuBarKey();
    void buildStatusBar();
    void connectSignals();
    // Keeps each device action's tooltip saying why it is disabled while no device is connected.
    void watchDeviceActions();
    // Each device action disabled while no device is connected says why in its tooltip.
    void explainDeviceActions();

    std::unique_ptr<Ui::MainWindowForm> ui;
    QThreadPool* threadpool_ = nullptr;
    QTimer* connection_timer_ = nullptr;
    // A copy of "Show Frames Per Second" that the frame task may read from its thread.
    std::atomic<bool> fps_enabled_{true};
    QPointer<QMessageBox> error_box_;
};
