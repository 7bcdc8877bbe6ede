#include "views/TimeSeriesDock.h"

#include "presenters/TimeSeriesPresenter.h"
#include "shell/MainWindow.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QShowEvent>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

TimeSeriesDock::TimeSeriesDock(MainWindow* window)
    : QDockWidget(QStringLiteral("Time Series"), window)
    , main_window(window) {
    setObjectName(QStringLiteral("time_series_dock"));
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 2, 4, 4);

    toolbar = new QToolBar(content);
    toolbar->setObjectName(QStringLiteral("time_series_toolbar"));
    add_action = toolbar->addAction(QStringLiteral("Add Band…"));
    edit_action = toolbar->addAction(QStringLiteral("Edit…"));
    delete_action = toolbar->addAction(QStringLiteral("Delete"));
    colour_action = toolbar->addAction(QStringLiteral("Colour…"));
    toolbar->addSeparator();
    follow_box = new QCheckBox(QStringLiteral("Follow"), toolbar);
    follow_box->setChecked(true);
    follow_box->setToolTip(QStringLiteral("Keep the newest points in view"));
    toolbar->addWidget(follow_box);
    clock_box = new QCheckBox(QStringLiteral("Clock Time"), toolbar);
    toolbar->addWidget(clock_box);
    pause_action = toolbar->addAction(QStringLiteral("Pause"));
    pause_action->setCheckable(true);
    pause_action->setToolTip(
        QStringLiteral("Hold the chart still; every spectrum is still recorded"));
    clear_action = toolbar->addAction(QStringLiteral("Clear"));
    toolbar->addSeparator();
    export_csv_action = toolbar->addAction(QStringLiteral("Export CSV…"));
    export_image_action = toolbar->addAction(QStringLiteral("Export Image…"));
    // The count of points at the tool bar's end: a line of its own would take the chart's room
    // on a small screen.
    auto* gap = new QWidget(toolbar);
    gap->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar->addWidget(gap);
    points_label = new QLabel(toolbar);
    points_label->setObjectName(QStringLiteral("points_label"));
    toolbar->addWidget(points_label);
    layout->addWidget(toolbar);

    auto* splitter = new QSplitter(Qt::Vertical, content);
    band_table = new QTableWidget(0, 4, splitter);
    band_table->setObjectName(QStringLiteral("band_table"));
    band_table->setHorizontalHeaderLabels({QStringLiteral("On"), QStringLiteral("Name"),
                                           QStringLiteral("Follows"), QStringLiteral("Colour")});
    band_table->verticalHeader()->hide();
    band_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    band_table->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    band_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    band_table->setSelectionMode(QAbstractItemView::SingleSelection);
    band_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Room for the header and one band: more bands scroll when the window is small.
    band_table->setMinimumHeight(band_table->horizontalHeader()->sizeHint().height() +
                                 band_table->verticalHeader()->defaultSectionSize() + 4);

    chart = new WhitePlot(QStringLiteral("Elapsed"), QStringLiteral("s"), QStringLiteral("Value"),
                          {}, false, splitter);
    chart->setObjectName(QStringLiteral("time_series_chart"));
    // Small enough for the panel to fit a small screen beside the plot, still readable.
    chart->setMinimumHeight(MINIMUM_CHART_HEIGHT);
    splitter->addWidget(band_table);
    splitter->addWidget(chart);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // The chart takes the room the table does not need for its header and three bands.
    const int table_height =
        band_table->minimumHeight() + 2 * band_table->verticalHeader()->defaultSectionSize();
    splitter->setSizes({table_height, 3 * table_height});
    layout->addWidget(splitter, 1);

    setWidget(content);

    presenter = new TimeSeriesPresenter(this, window);
}

void TimeSeriesDock::showEvent(QShowEvent* event) {
    QDockWidget::showEvent(event);
    // A window shown again after being minimised keeps the panel as the user left it.
    if (event->spontaneous() || isFloating())
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int height = std::max(minimumSizeHint().height(), main_window->height() * 9 / 20);
            main_window->resizeDocks({this}, {height}, Qt::Vertical);
        },
        Qt::QueuedConnection);
}

// The presenter goes first: its curves and the chart's navigator leave a chart that still exists.
TimeSeriesDock::~TimeSeriesDock() {
    delete presenter;
}
