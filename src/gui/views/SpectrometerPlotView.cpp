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
    plot_window = new WhitePlot(QStringLiteral("Wavelength"), QStringLiteral("nm"),
                                QStringLiteral("Counts"), {}, true, this);
    plot_window->setObjectName(QStringLiteral("plot_window"));
    plot_window->setCanvasBackground(Qt::white);
    plot_window->setAxisScale(QwtPlot::xBottom, 320, 1050);
    plot_window->setAxisScale(QwtPlot::yLeft, 0, 65535);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    auto* plot_layout = new QVBoxLayout;
    plot_layout->setObjectName(QStringLiteral("plot_layout"));
    plot_layout->addWidget(plot_window);
    grid->addLayout(plot_layout, 0, 0);

    plot_properties_view = new PlotDisplayPropertiesView(this);
    smoothing_view = new SmoothingView(this);
    presenter = new SpectrometerPlotPresenter(this, main_window, this);
}
