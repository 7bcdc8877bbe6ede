/*
 * Builds the main window from the designer form, adds the tool-bar boxes, status bar, time-series
 * dock and an F10 menu key, and creates the spectrometer, the central MainView and the
 * MainWindowPresenter; nearly every slot then just forwards to that presenter. The order of
 * construction matters: the presenter takes the spectrometer, and connectSignals, run later from
 * initUI, reaches into the presenter. Device actions keep their own tooltip in a property and show
 * a "connect first" hint while disabled with no open port. The destructor stops the work that
 * reads through the spectrometer, deletes it, and only then drains the thread pool.
 */
#include "MainWindow.h"

#include "app/AppIdentity.h"
#include "app/Defaults.h"
#include "app/StackTrace.h"
#include "device/Spectrometer.h"
#include "presenters/AutoExposurePresenter.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/TimeSeriesPresenter.h"
#include "ui_main_window.h"
#include "views/MainView.h"
#include "views/SpectrometerPlotView.h"
#include "views/TimeSeriesDock.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/DoubleSpinBox.h"
#include "widgets/IconFont.h"
#include "widgets/RunnerProgress.h"
#include "widgets/SplashProgress.h"
#include "widgets/StatusBarRoom.h"
#include "widgets/StatusLabel.h"
#include "widgets/VLine.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <initializer_list>
#include <utility>
#include <vector>

// Messages of this file go to the category gui.MainWindow, with info and above enabled by default.
Q_LOGGING_CATEGORY(lcMainWindow, "gui.MainWindow", QtInfoMsg)

namespace {

// The property that keeps a device action's own tooltip.
constexpr const char* OWN_TOOL_TIP = "own_tool_tip";

} // namespace

MainWindow::MainWindow(SplashProgress* splash_progress, QWidget* parent)
    : QMainWindow(parent)
    , init_progressbar(splash_progress)
    , ui(std::make_unique<Ui::MainWindowForm>()) {
    loadForm();
    buildToolBarBoxes();
    addMenuBarKey();
    // Starts with no theme choice; unless something sets it before toggleTheme below,
    // value_or(false) makes the light theme apply.
    is_dark_theme.reset();

    // Both are children of the window and are deleted with it; the pool is drained in the
    // destructor before that happens.
    threadpool_ = new QThreadPool(this);
    connection_timer_ = new QTimer(this);

    // Made before the status bar, MainView and presenter, since the presenter and the time-series
    // dock both use it.
    spectrometer = new Spectrometer(this, this);
    buildStatusBar();
    main_view = new MainView(this, this);
    // A message the status-bar labels would cut gets its room from them, or a place of its own.
    QList<StatusLabel*> labels;
    // qobject_cast yields null for a label that is not a StatusLabel; buildStatusBar creates all
    // four as StatusLabel.
    for (QLabel* label :
         {device_status_label, bg_selected_label, ref_selected_label, fps_status_label})
        labels << qobject_cast<StatusLabel*>(label);
    new StatusBarRoom(statusbar, labels, main_view->message_label);
    main_window_presenter = new MainWindowPresenter(this, spectrometer, this);
    // Needs the spectrometer for its signal and the View and Tools menus taken from the form.
    addTimeSeries();

    // Records each device action's tooltip after buildToolBarBoxes has added the key to it and
    // before any hint can replace it.
    watchDeviceActions();
    readWindowConfig();
    // The theme is applied directly here.
    toggleTheme(is_dark_theme.value_or(false));
    // toggled is not connected yet (connectSignals runs from initUI), so this only brings the
    // action's check in line and does not apply the theme a second time.
    toggle_dark_mode_action->setChecked(is_dark_theme.value_or(false));
    // The plot reads its saved settings last, once the presenter and views all exist.
    plot_view()->presenter->readUserDefaults();
}

MainWindow::~MainWindow() {
    // A tool-bar box that has the focus loses it while the window is taken down, and would then
    // commit its value to a window that is half gone (and a device already closed).
    for (QObject* box :
         std::initializer_list<QObject*>{itime_spinbox, delay_edit, acc_spin, avg_spin})
        if (box)
            box->disconnect(this);
    // A search for the integration time works through the spectrometer: it ends first.
    if (main_window_presenter)
        main_window_presenter->auto_exposure->shutDown();
    // The frame task reads through the spectrometer: it ends, with its port, before the pool.
    delete spectrometer;
    // Cleared so that a tooltip update still arriving during teardown sees no device instead of a
    // deleted one.
    spectrometer = nullptr;
    // A save or load stops after the file in hand; a load waiting on a file that does not answer
    // leaves that read behind at once, so the pool is never held by a stuck read.
    if (main_window_presenter && main_window_presenter->worker)
        *main_window_presenter->file_io_in_progress = false;
    // Blocks until every pool task has returned, so none outlives what it uses; the pool itself
    // goes with the window's children.
    threadpool_->waitForDone();
}

// The dock starts hidden; its own toggle action, renamed, shows and hides it from the View menu.
void MainWindow::addTimeSeries() {
    time_series_dock = new TimeSeriesDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, time_series_dock);
    time_series_dock->hide();
    QAction* show_series = time_series_dock->toggleViewAction();
    show_series->setObjectName(QStringLiteral("time_series_action"));
    show_series->setText(QStringLiteral("&Time Series"));
    view_menu->addSeparator();
    view_menu->addAction(show_series);
    series_from_files_action = new QAction(QStringLiteral("Time &Series from Files…"), this);
    series_from_files_action->setObjectName(QStringLiteral("series_from_files_action"));
    // Placed in Tools just before the simulated-type submenu.
    tools_menu->insertAction(simulated_type_menu->menuAction(), series_from_files_action);
    TimeSeriesPresenter* series = time_series_dock->presenter;
    connect(series_from_files_action, &QAction::triggered, series,
            &TimeSeriesPresenter::seriesFromFilesAsked);
    // Every spectrum measured, over the wavelengths it was measured with.
    connect(spectrometer, &Spectrometer::update_ws_signal, series,
            [this, series](const QVector<double>& values) {
                // Reads the spectrometer's wavelengths at each emission, not when the connection
                // is made, so each spectrum gets the wavelengths current when it arrived.
                series->addSpectrum(spectrometer->wavelengths, values);
            });
}

// Copies the generated form's widgets into the window's own members so the rest of the code need
// not go through ui.
void MainWindow::loadForm() {
    ui->setupUi(this);
    menu_bar = ui->menu_bar;
    toolbar = ui->toolbar;
    statusbar = ui->statusbar;
    file_menu = ui->file_menu;
    system_menu = ui->system_menu;
    acquisition_menu = ui->acquisition_menu;
    tools_menu = ui->tools_menu;
    simulated_type_menu = ui->simulated_type_menu;
    view_menu = ui->view_menu;
    menuHelp = ui->menuHelp;
    new_action = ui->new_action;
    open_action = ui->open_action;
    save_action = ui->save_action;
    toggle_autosave_action = ui->toggle_autosave_action;
    set_autosave_directory_action = ui->set_autosave_directory_action;
    quit_action = ui->quit_action;
    connect_to_device_action = ui->connect_to_device_action;
    reset_calibration_action = ui->reset_calibration_action;
    open_command_window_action = ui->open_command_window_action;
    continuous_data_action = ui->continuous_data_action;
    single_shot_data_action = ui->single_shot_data_action;
    stop_data_action = ui->stop_data_action;
    get_background_action = ui->get_background_action;
    get_reference_action = ui->get_reference_action;
    calibrate_action = ui->calibrate_action;
    find_peaks_action = ui->find_peaks_action;
    gaussian_action = ui->gaussian_action;
    fluorescent_light_action = ui->fluorescent_light_action;
    toggle_dark_mode_action = ui->toggle_dark_mode_action;
    fps_action = ui->fps_action;
    scroll_to_spectrum_action = ui->scroll_to_spectrum_action;
    keep_spectra_action = ui->keep_spectra_action;
    user_manual_action = ui->user_manual_action;
    check_for_updates_action = ui->check_for_updates_action;
    update_on_startup_action = ui->update_on_startup_action;
    license_action = ui->license_action;
    about_action = ui->about_action;

    // Taken from the form's initial check state, because toggled only reports later changes.
    fps_enabled_ = fps_action->isChecked();
    // The frame task asks for this from its own thread; it must not touch the action.
    connect(fps_action, &QAction::toggled, this, [this](bool checked) { fps_enabled_ = checked; });
}

// Widgets are laid out in the order added: each label before its box, separators between groups.
// The loop at the end appends a shortcut to each tool-bar action's tooltip, e.g. Auto's tooltip
// ends in "(F7)", while actions without a key keep theirs unchanged.
void MainWindow::buildToolBarBoxes() {
    const auto addLabel = [this](const char* text) {
        toolbar->addWidget(new QLabel(QString::fromLatin1(text), toolbar));
    };

    itime_spinbox = new BoundedDoubleSpinBox(toolbar);
    itime_spinbox->setObjectName(QStringLiteral("itime_spinbox"));
    itime_spinbox->setDecimals(2);
    // The integration time can only be entered within the device defaults' minimum and maximum.
    itime_spinbox->setRange(SpectrometerDefaults::MIN_ITIME, SpectrometerDefaults::MAX_ITIME);
    itime_spinbox->setFrame(true);
    addLabel("Integration Time (ms): ");
    toolbar->addWidget(itime_spinbox);
    auto_itime_action = new QAction(QStringLiteral("&Auto Integration Time"), this);
    auto_itime_action->setObjectName(QStringLiteral("auto_itime_action"));
    auto_itime_action->setIconText(QStringLiteral("Auto"));
    auto_itime_action->setShortcut(QKeySequence(Qt::Key_F7));
    auto_itime_action->setToolTip(
        QStringLiteral("Set the integration time so that the highest count sits at the target "
                       "level (Experiment → Auto Integration Target…)"));
    toolbar->addAction(auto_itime_action);
    auto_target_action = new QAction(QStringLiteral("Auto Integration Tar&get…"), this);
    auto_target_action->setObjectName(QStringLiteral("auto_target_action"));
    // Auto and its target also appear in the acquisition menu, both before Get Background, with a
    // separator after them.
    acquisition_menu->insertAction(get_background_action, auto_itime_action);
    acquisition_menu->insertAction(get_background_action, auto_target_action);
    acquisition_menu->insertSeparator(get_background_action);
    toolbar->addSeparator();

    delay_edit = new DoubleSpinBox(SpectrometerDefaults::DELAY_RANGE_EXCLUSION, toolbar);
    delay_edit->setObjectName(QStringLiteral("delay_edit"));
    delay_edit->setSingleStep(0.1);
    delay_edit->setDecimals(1);
    delay_edit->setRange(0.0, 100.0);
    delay_edit->setFrame(true);
    delay_edit->setValue(0.0);
    addLabel(" Delay (s): ");
    toolbar->addWidget(delay_edit);
    toolbar->addSeparator();

    acc_spin = new QSpinBox(toolbar);
    acc_spin->setObjectName(QStringLiteral("acc_spin"));
    // Accumulation and averaging start at 1, so zero can never be entered.
    acc_spin->setRange(1, SpectrometerDefaults::MAX_ACCUMULATION);
    acc_spin->setFrame(true);
    addLabel(" Accumulation: ");
    toolbar->addWidget(acc_spin);
    toolbar->addSeparator();

    avg_spin = new QSpinBox(toolbar);
    avg_spin->setObjectName(QStringLiteral("avg_spin"));
    // Averaging has a fixed upper bound here rather than one from the defaults.
    avg_spin->setRange(1, 99);
    avg_spin->setFrame(true);
    addLabel(" Averaging: ");
    toolbar->addWidget(avg_spin);

    // A tool-bar button names its key after what it does, as its menu entry shows it.
    for (QAction* action : toolbar->actions())
        if (!action->shortcut().isEmpty())
            action->setToolTip(QStringLiteral("%1 (%2)").arg(
                action->toolTip(), action->shortcut().toString(QKeySequence::NativeText)));
}

void MainWindow::addMenuBarKey() {
    // F10 opens the first menu, as on the desktops this runs on; the Qt styles used here leave
    // the key unbound.
    auto* open_menus = new QAction(this);
    open_menus->setObjectName(QStringLiteral("open_menu_bar_action"));
    open_menus->setShortcut(QKeySequence(Qt::Key_F10));
    // Added to the window rather than a menu, so the key works anywhere in the window without
    // showing an entry.
    addAction(open_menus);
    connect(open_menus, &QAction::triggered, this,
            [this] { menu_bar->setActiveAction(file_menu->menuAction()); });
}

// Permanent widgets sit at the right of the status bar in the order added: the stop button and
// progress bar, both hidden until shown elsewhere, then four labels each after a vertical line.
void MainWindow::buildStatusBar() {
    stop_progress_button = new QPushButton(statusbar);
    stop_progress_button->setObjectName(QStringLiteral("stop_progress_button"));
    stop_progress_button->setIconSize(QSize(10, 10));
    stop_progress_button->setToolTip(QStringLiteral("Stop Progress"));
    stop_progress_button->hide();
    statusbar->addPermanentWidget(stop_progress_button);

    progressbar = new RunnerProgress(statusbar);
    progressbar->setObjectName(QStringLiteral("progressbar"));
    progressbar->setMaximumWidth(125);
    progressbar->hide();
    statusbar->addPermanentWidget(progressbar);

    const auto addLabel = [this](const char* name, const char* text) {
        statusbar->addPermanentWidget(new VLine(statusbar));
        auto* label = new StatusLabel(QString::fromLatin1(text), statusbar);
        label->setObjectName(QString::fromLatin1(name));
        statusbar->addPermanentWidget(label);
        return label;
    };
    // These starting texts stand until the presenter updates the labels.
    device_status_label = addLabel("device_status_label", "Device status: Idle");
    bg_selected_label = addLabel("bg_selected_label", "Background selected: False");
    ref_selected_label = addLabel("ref_selected_label", "Reference selected: False");
    fps_status_label = addLabel("fps_status_label", "FPS: -");
}

void MainWindow::initUI() {
    // The simulated-type menu is hidden here; the code shown only ever enables or disables it.
    simulated_type_menu->menuAction()->setVisible(false);
    title = AppIdentity::windowTitle();
    setWindowTitle(title);
    // MainView only now becomes the central widget; the window takes ownership of it.
    setCentralWidget(main_view);
    // No tool-bar box starts with the focus: leaving a box commits it, and the connection dialog
    // opening over the window would commit a box that was never edited.
    main_view->setFocusPolicy(Qt::ClickFocus);
    main_view->setFocus();
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    // Connected after construction so that nothing reaches a slot while the window is still being
    // built.
    connectSignals();
    // Nothing that needs the device is offered until one is connected.
    disableDeviceActions();
    showWindow();
    time_series_dock->presenter->showSettingsNotice();
    // The connection dialog opens last, over a window already on screen, marked as the startup
    // call.
    openConnectionWindow(true);
}

void MainWindow::connectSignals() {
    connect(new_action, &QAction::triggered, this, &MainWindow::cleanSlate);
    connect(open_action, &QAction::triggered, this, &MainWindow::loadSpectra);
    connect(save_action, &QAction::triggered, this, &MainWindow::saveSelectedSpectra);
    connect(toggle_autosave_action, &QAction::toggled, this, &MainWindow::toggleAutosave);
    connect(set_autosave_directory_action, &QAction::triggered, this,
            &MainWindow::setAutosaveDirectory);
    // closeAllWindows sends a close event, so quitting goes through closeEvent and the presenter's
    // close handling rather than ending the process directly.
    connect(quit_action, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    connect(connect_to_device_action, &QAction::triggered, this,
            [this] { openConnectionWindow(false); });
    connect(reset_calibration_action, &QAction::triggered, this, &MainWindow::resetCalibration);
    connect(open_command_window_action, &QAction::triggered, this, &MainWindow::openCommandWindow);
    connect(continuous_data_action, &QAction::triggered, this, [this] { startDataStream(true); });
    connect(single_shot_data_action, &QAction::triggered, this, [this] { startDataStream(false); });
    connect(stop_data_action, &QAction::triggered, this, &MainWindow::stopDataStream);
    connect(get_background_action, &QAction::triggered, this, &MainWindow::setBackground);
    connect(get_reference_action, &QAction::triggered, this, &MainWindow::setReference);
    connect(calibrate_action, &QAction::triggered, this, &MainWindow::calibrate);
    connect(find_peaks_action, &QAction::triggered, this, &MainWindow::openFindPeaksWindow);
    connect(toggle_dark_mode_action, &QAction::toggled, this, &MainWindow::toggleTheme);
    connect(fps_action, &QAction::toggled, this, &MainWindow::toggleFPS);
    connect(scroll_to_spectrum_action, &QAction::toggled, this,
            &MainWindow::toggleScrollToSpectrum);
    connect(keep_spectra_action, &QAction::toggled, this, &MainWindow::keepSpectra);
    connect(user_manual_action, &QAction::triggered, this, &MainWindow::openManual);
    connect(check_for_updates_action, &QAction::triggered, this, &MainWindow::checkForUpdates);
    connect(license_action, &QAction::triggered, this, &MainWindow::showLicense);
    connect(about_action, &QAction::triggered, this, &MainWindow::showAbout);

    // The boxes commit on editingFinished, that is on Enter or on losing focus, not per keystroke;
    // this is why focus is kept off them at start and they are disconnected in the destructor.
    connect(itime_spinbox, &QAbstractSpinBox::editingFinished, this, &MainWindow::updateItime);
    connect(auto_itime_action, &QAction::triggered, main_window_presenter->auto_exposure,
            &AutoExposurePresenter::toggle);
    connect(auto_target_action, &QAction::triggered, main_window_presenter->auto_exposure,
            &AutoExposurePresenter::chooseTarget);
    connect(delay_edit, &QAbstractSpinBox::editingFinished, this, &MainWindow::setDelayTime);
    connect(acc_spin, &QAbstractSpinBox::editingFinished, this,
            &MainWindow::setAccumulationLookBack);
    connect(avg_spin, &QAbstractSpinBox::editingFinished, this, &MainWindow::setAveragingLookBack);

    connect(stop_progress_button, &QPushButton::clicked, this, &MainWindow::stopFileIOProgress);
    connect(connection_timer_, &QTimer::timeout, this, &MainWindow::checkDeviceConnection);
    // currentTextChanged passes the visible text, so the presenter's handlers work from the combo
    // boxes' strings.
    connect(trigger_combo, &QComboBox::currentTextChanged, this, &MainWindow::setTriggerMode);
    connect(measurement_combo, &QComboBox::currentTextChanged, this,
            &MainWindow::setMeasurementMode);

    // A QActionGroup is exclusive by default, so the two plot types behave as radio choices and
    // changePlotType receives the one triggered.
    action_group = new QActionGroup(this);
    action_group->addAction(gaussian_action);
    action_group->addAction(fluorescent_light_action);
    connect(action_group, &QActionGroup::triggered, this, &MainWindow::changePlotType);
}

// The nine actions that need a connected device; this one list drives disabling, tooltip recording
// and the hint, so an action added here gets all three.
QList<QAction*> MainWindow::deviceActions() const {
    return {single_shot_data_action, continuous_data_action,     stop_data_action,
            auto_itime_action,       get_background_action,      get_reference_action,
            calibrate_action,        open_command_window_action, reset_calibration_action};
}

QString MainWindow::noDeviceToolTip() {
    return QStringLiteral("Connect a spectrometer first (System → Connect)");
}

// Each setEnabled also reaches explainDeviceActions through changed; the final call covers the
// spin box and menu state too.
void MainWindow::disableDeviceActions() {
    for (QAction* action : deviceActions())
        action->setEnabled(false);
    itime_spinbox->setEnabled(false);
    simulated_type_menu->setEnabled(false);
    explainDeviceActions();
}

// A simulated device gets the simulated-type menu but neither the command window nor calibration
// or its reset; Stop and Auto are left to the presenter.
void MainWindow::enableDeviceActions(bool simulated) {
    for (QAction* action : {single_shot_data_action, continuous_data_action, get_reference_action,
                            get_background_action})
        action->setEnabled(true);
    itime_spinbox->setEnabled(true);
    simulated_type_menu->setEnabled(simulated);
    open_command_window_action->setEnabled(!simulated);
    calibrate_action->setEnabled(!simulated);
    reset_calibration_action->setEnabled(!simulated);
    // Stop and Auto as for a device at rest.
    main_window_presenter->enableDisableButtons(false);
    explainDeviceActions();
}

// Must run before anything puts the hint on a tooltip, or the hint would be saved as the action's
// own tooltip and never replaced.
void MainWindow::watchDeviceActions() {
    for (QAction* action : deviceActions()) {
        // The tooltip the action has with a device, put back once one is connected.
        action->setProperty(OWN_TOOL_TIP, action->toolTip());
        connect(action, &QAction::changed, this, &MainWindow::explainDeviceActions);
    }
    explainDeviceActions();
}

// Disabled with no open port shows the connect hint; otherwise the saved tooltip. Example: Stop
// disabled while a device is open keeps its own tooltip; with no device it shows the hint.
void MainWindow::explainDeviceActions() {
    const bool device = spectrometer && spectrometer->hasOpenPort();
    for (QAction* action : deviceActions()) {
        const QString wanted = !action->isEnabled() && !device
                                   ? noDeviceToolTip()
                                   : action->property(OWN_TOOL_TIP).toString();
        // setToolTip emits changed, which calls this method again; the comparison makes that
        // second call a no-op and ends the loop.
        if (action->toolTip() != wanted)
            action->setToolTip(wanted);
    }
}

// Gives each listed action an icon from the icon font in the colour passed; calling it again with
// another colour replaces every one. Actions not listed, such as Auto, get no icon here.
void MainWindow::configureQActions(const QColor& color) {
    const std::vector<std::pair<QAction*, const char*>> icons{
        {new_action, "fa.refresh"},
        {open_action, "mdi6.folder-open"},
        {save_action, "mdi6.content-save"},
        {set_autosave_directory_action, "ei.folder-open"},
        {quit_action, "mdi6.window-close"},
        {connect_to_device_action, "mdi6.transit-connection-variant"},
        {reset_calibration_action, "mdi6.restart"},
        {open_command_window_action, "mdi6.code-tags"},
        {continuous_data_action, "mdi6.animation-play"},
        {single_shot_data_action, "mdi6.play"},
        {stop_data_action, "mdi6.stop"},
        {get_background_action, "mdi6.flip-to-back"},
        {get_reference_action, "mdi6.flip-to-front"},
        {calibrate_action, "ei.adjust-alt"},
        {find_peaks_action, "mdi6.triangle-wave"},
        {gaussian_action, "mdi6.chart-bell-curve"},
        {fluorescent_light_action, "fa.lightbulb-o"},
        {toggle_dark_mode_action, "mdi6.theme-light-dark"},
        {fps_action, "mdi6.speedometer"},
        {scroll_to_spectrum_action, "fa.angle-double-down"},
        {keep_spectra_action, "mdi6.pin"},
        {user_manual_action, "mdi6.help-circle-outline"},
        {check_for_updates_action, "ph.arrows-clockwise-bold"},
        {license_action, "mdi6.note-text"},
        {about_action, "mdi6.information-outline"},
    };
    for (const auto& [action, name] : icons)
        action->setIcon(IconFont::icon(QString::fromLatin1(name), color));
    stop_progress_button->setIcon(IconFont::icon(QStringLiteral("mdi6.cancel"), color));
}

// --- accessors and the spectrometer's host -------------------------------------------------------

SpectrometerPlotView* MainWindow::plot_view() const {
    // These pass MainView's members through and are usable only once MainView has been created in
    // the constructor.
    return main_view->plot_view;
}

ToolBoxView* MainWindow::toolbox_view() const {
    return main_view->toolbox_view;
}

WorkspaceView* MainWindow::workspace_view() const {
    return main_view->workspace_view;
}

QThreadPool* MainWindow::threadpool() {
    return threadpool_;
}

bool MainWindow::fpsEnabled() const {
    return fps_enabled_;
}

void MainWindow::startDataStream(bool continuous) {
    main_window_presenter->startDataStream(continuous);
}

void MainWindow::continuation() {
    plot_view()->presenter->plotAdded();
}

bool MainWindow::goesOn(bool completes_spectrum) const {
    // The argument is ignored; the cast only marks it as used.
    static_cast<void>(completes_spectrum);
    // False before the presenter exists and after Stop has been clicked.
    return main_window_presenter && !main_window_presenter->stop_clicked;
}

// --- operations ----------------------------------------------------------------------------------

void MainWindow::checkForUpdates() {
    main_window_presenter->checkForUpdates();
}

void MainWindow::showAbout() {
    main_window_presenter->showAbout(AppIdentity::versionString());
}

void MainWindow::showLicense() {
    main_window_presenter->showLicense();
}

void MainWindow::openManual() {
    // Hands the manual's address to the desktop's default handler for web addresses.
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(WebAddresses::USER_MANUAL)));
}

void MainWindow::toggleFPS(bool checked) {
    main_window_presenter->toggleFPS(checked);
}

void MainWindow::showWindow() {
    main_window_presenter->showWindow();
}

void MainWindow::readWindowConfig() {
    main_window_presenter->readWindowConfig();
}

void MainWindow::toggleScrollToSpectrum(bool checked) {
    main_window_presenter->toggleScrollToSpectrum(checked);
}

void MainWindow::checkDeviceConnection() {
    main_window_presenter->checkDeviceConnection();
}

void MainWindow::stopFileIOProgress() {
    main_window_presenter->stopFileIOProgress();
}

void MainWindow::setAutosaveDirectory() {
    main_window_presenter->setAutosaveDirectory();
}

void MainWindow::toggleAutosave(bool checked) {
    main_window_presenter->toggleAutosave(checked);
}

void MainWindow::cleanSlate() {
    main_window_presenter->cleanSlate();
}

void MainWindow::saveSelectedSpectra() {
    main_window_presenter->saveSelectedSpectra();
}

void MainWindow::loadSpectra() {
    main_window_presenter->loadSelectedSpectra();
}

void MainWindow::changePlotType(QAction* action) {
    main_window_presenter->changePlotType(action);
}

void MainWindow::setBackground() {
    main_window_presenter->startGetBackgroundSpectrum();
}

void MainWindow::setReference() {
    main_window_presenter->startGetReferenceSpectrum();
}

void MainWindow::openFindPeaksWindow() {
    main_window_presenter->openFindPeaksWindow();
}

void MainWindow::setAccumulationLookBack() {
    // Passes the box's value as shown, already limited to 1 or more by the box's range.
    main_window_presenter->setAccumulationLookBack(acc_spin->value());
}

void MainWindow::setAveragingLookBack() {
    main_window_presenter->setAveragingLookBack(avg_spin->value());
}

void MainWindow::setTriggerMode(const QString& selected) {
    main_window_presenter->setTriggerMode(selected);
}

void MainWindow::setMeasurementMode(const QString& selected) {
    main_window_presenter->setMeasurementMode(selected);
}

void MainWindow::recallItime() {
    main_window_presenter->recallItime();
}

void MainWindow::updateItime() {
    // The value is already within the integration-time range set when the box was built.
    main_window_presenter->itimeHandler(itime_spinbox->value());
}

void MainWindow::setDelayTime() {
    main_window_presenter->setDelayTime();
}

void MainWindow::keepSpectra(bool checked) {
    main_window_presenter->keepSpectra(checked);
}

void MainWindow::calibrate() {
    main_window_presenter->openCalibrationWindow();
}

void MainWindow::resetCalibration() {
    main_window_presenter->resetCalibration();
}

void MainWindow::stopDataStream() {
    main_window_presenter->stopDataStream();
}

void MainWindow::toggleTheme(bool checked) {
    main_window_presenter->toggleTheme(checked);
}

void MainWindow::openCommandWindow() {
    main_window_presenter->openCommandWindow();
}

void MainWindow::openConnectionWindow(bool is_startup) {
    main_window_presenter->openConnectionWindow(is_startup);
}

void MainWindow::updateStatusBar(const QString& message, bool is_error) {
    main_window_presenter->updateStatusBar(message, is_error);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The event is passed on as is; whether the window actually closes is left to the presenter.
    main_window_presenter->close(event);
}

void MainWindow::showErrorDialog(const QString& error_type, const QString& error_value,
                                 const std::optional<QStringList>& full_traceback) {
    // A box still open from an earlier error is closed and handed to deleteLater, so a run of
    // errors leaves only the newest box on screen.
    if (error_box_) {
        error_box_->close();
        error_box_->deleteLater();
    }
    auto* box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(tr("An Error Has Occurred"));
    box->setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    box->setIcon(QMessageBox::Critical);
    box->setText(QStringLiteral("%1: %2").arg(error_type, error_value));
    // With a trace, the formatted text is logged and placed behind the box's details button;
    // without one, only the one-line "type: value" is logged.
    if (full_traceback) {
        const QString text =
            StackTrace::format(error_type, error_value, *full_traceback).join(QString());
        qCCritical(lcMainWindow).noquote() << text;
        box->setDetailedText(text);
    } else {
        qCCritical(lcMainWindow).noquote() << QStringLiteral("%1: %2").arg(error_type, error_value);
    }
    // Non-modal, so the main window stays usable while the box is up.
    box->setModal(false);
    box->show();
    // Remembered so the next error can replace this box.
    error_box_ = box;
}
