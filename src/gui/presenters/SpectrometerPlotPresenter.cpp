#include "presenters/SpectrometerPlotPresenter.h"

#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "views/SpectrometerPlotView.h"
#include "widgets/WhitePlot.h"

SpectrometerPlotPresenter::SpectrometerPlotPresenter(SpectrometerPlotView* view, MainWindow* window,
                                                     QObject* parent)
    : QObject(parent)
    , plot_view(view)
    , main_window(window) {}

void SpectrometerPlotPresenter::plotAdded() {
    main_window->spectrometer->continueRun(main_window->main_window_presenter->stop_clicked);
}

void SpectrometerPlotPresenter::setYAxisLabel(const QString& label) {
    plot_view->plot_window->setAxisLabel(QwtPlot::yLeft, label);
}
