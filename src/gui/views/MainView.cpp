#include "views/MainView.h"

#include "device/Spectrometer.h"
#include "shell/MainWindow.h"
#include "ui_main_view.h"
#include "views/MeasurementSettingsView.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SmoothingView.h"
#include "views/SpectrometerPlotView.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceView.h"

#include <QLabel>
#include <QSplitter>

MainView::MainView(MainWindow* window, QWidget* parent)
    : QWidget(parent)
    , main_window(window)
    , spectrometer(window->spectrometer)
    , ui(std::make_unique<Ui::MainViewForm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("main_view"));

    plot_view = new SpectrometerPlotView(main_window, this);
    workspace_view = new WorkspaceView(main_window, this);
    toolbox_view = new ToolBoxView(main_window, workspace_view, this);
    measurement_settings_view = new MeasurementSettingsView(main_window, this);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(workspace_view);
    splitter->addWidget(toolbox_view);

    stale_warning_label = new QLabel(this);
    stale_warning_label->setObjectName(QStringLiteral("stale_warning_label"));
    stale_warning_label->setStyleSheet(
        QStringLiteral("QLabel { color: #c87000; padding: 2px 4px; }"));
    // Wrapped: a long warning must not hold the window wider than the user made it.
    stale_warning_label->setWordWrap(true);
    stale_warning_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stale_warning_label->hide();

    ui->left_vertical_layout->insertWidget(0, plot_view);
    ui->left_vertical_layout->insertWidget(0, stale_warning_label);
    ui->right_vertical_layout->addWidget(splitter);

    ui->settings_layout->setSpacing(0);
    ui->settings_layout->addWidget(measurement_settings_view);
    ui->settings_layout->addWidget(plot_view->plot_properties_view);
    ui->settings_layout->addWidget(plot_view->smoothing_view);
    ui->settings_layout->addStretch();
}

MainView::~MainView() = default;

void MainView::close() {
    spectrometer->closeCOMPort();
}
