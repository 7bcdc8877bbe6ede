/*
 * Builds the spectrum plot area: the presenter first, then the two settings panels and a grid
 * holding plot_layout. The presenter then creates the plot widget, which configureLayout places in
 * the layout.
 */
#include "views/SpectrometerPlotView.h"

#include "presenters/SpectrometerPlotPresenter.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SmoothingView.h"
#include "widgets/WhitePlot.h"

#include <QGridLayout>
#include <QVBoxLayout>

SpectrometerPlotView::SpectrometerPlotView(MainWindow* window, QWidget* parent)
    : QWidget(parent)
    , main_window(window) {
    setObjectName(QStringLiteral("spectrometer_plot_view"));
    // The presenter first: the panels reach it while they are built.
    presenter = new SpectrometerPlotPresenter(this, main_window, this);
    plot_properties_view = new PlotDisplayPropertiesView(this);
    smoothing_view = new SmoothingView(this);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    plot_layout = new QVBoxLayout;
    plot_layout->setObjectName(QStringLiteral("plot_layout"));
    grid->addLayout(plot_layout, 0, 0);

    // configureLayout dereferences plot_window, which starts as null. The presenter's
    // createPlotWindow must therefore run first and set it.
    createPlotWindow();
    configureLayout();
}

void SpectrometerPlotView::readUserDefaults() {
    presenter->readUserDefaults();
}

void SpectrometerPlotView::createPlotWindow() {
    presenter->createPlotWindow();
}

void SpectrometerPlotView::toggleLightPlotTheme() {
    presenter->toggleLightTheme();
}

void SpectrometerPlotView::toggleDarkPlotTheme() {
    presenter->toggleDarkTheme();
}

void SpectrometerPlotView::configureLayout() {
    plot_window->setMinimumHeight(MINIMUM_PLOT_HEIGHT);
    // Index 0 keeps the plot above any other item in plot_layout.
    plot_layout->insertWidget(0, plot_window);
}
