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

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>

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
    // The list and the properties scroll as one column when the window is too short for them,
    // as beside an open Time Series panel on a small screen.
    auto* side = new QScrollArea(this);
    side->setObjectName(QStringLiteral("side_scroll_area"));
    side->setFrameShape(QFrame::NoFrame);
    side->setWidgetResizable(true);
    side->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    side->setWidget(splitter);
    side->setMinimumHeight(0);
    // The properties panel has a fixed width: the column keeps room for the scroll bar beside it.
    const int bar = side->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, side);
    side->setFixedWidth(toolbox_view->maximumWidth() + bar);
    toolbox_view->setMaximumWidth(QWIDGETSIZE_MAX);

    stale_warning_label = new QLabel(this);
    stale_warning_label->setObjectName(QStringLiteral("stale_warning_label"));
    stale_warning_label->setStyleSheet(
        QStringLiteral("QLabel { color: #c87000; padding: 2px 4px; }"));
    // Wrapped: a long warning must not hold the window wider than the user made it.
    stale_warning_label->setWordWrap(true);
    stale_warning_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stale_warning_label->hide();

    message_label = new QLabel(this);
    message_label->setObjectName(QStringLiteral("message_label"));
    message_label->setWordWrap(true);
    message_label->setTextFormat(Qt::PlainText);
    message_label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message_label->setStyleSheet(QStringLiteral("QLabel { padding: 2px 4px; }"));
    message_label->hide();
    ui->main_view_layout->addWidget(message_label, 1, 0);

    ui->left_vertical_layout->insertWidget(0, plot_view);
    ui->left_vertical_layout->insertWidget(0, stale_warning_label);
    ui->right_vertical_layout->addWidget(side);

    ui->settings_layout->setSpacing(0);
    ui->settings_layout->addWidget(measurement_settings_view);
    ui->settings_layout->addWidget(plot_view->plot_properties_view);
    ui->settings_layout->addWidget(plot_view->smoothing_view);
    ui->settings_layout->addStretch();
    // Narrow side margins inside the four groups under the plot: with a large desktop font the
    // row, beside the spectra column, still fits a 1366 px screen with every text whole.
    PlotDisplayPropertiesView* display = plot_view->plot_properties_view;
    for (QGroupBox* group :
         {static_cast<QGroupBox*>(measurement_settings_view), display->show_groupbox,
          display->cursor_pos_groupbox, static_cast<QGroupBox*>(plot_view->smoothing_view)}) {
        if (QLayout* inside = group->layout()) {
            const QMargins margins = inside->contentsMargins();
            inside->setContentsMargins(4, margins.top(), 4, margins.bottom());
        }
    }
}

MainView::~MainView() = default;

void MainView::close() {
    spectrometer->closeCOMPort();
}
