#include "presenters/SpectrometerPlotPresenter.h"

#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/WhitePlot.h"

#include <algorithm>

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

Workspace* SpectrometerPlotPresenter::workspace() const {
    return main_window->workspace_view()->workspace_model;
}

void SpectrometerPlotPresenter::addPlotDataItem(const Workspace::Dataset& dataset, int index,
                                                bool show, bool loaded) {
    const Spectrometer* spectrometer = main_window->spectrometer;
    PlotDataItem item;
    item.show = show;
    item.colour = spectrometer->is_continuous ? Rgb{255, 0, 0} : dataset.colour;
    item.y = dataset.values.value_or(QVector<double>());
    item.x = spectrometer->wavelengths;
    if (loaded)
        if (const auto spectrum = workspace()->getSpectrum(index))
            item.x = spectrum->wavs();
    // A curve that appears on the plot re-arms the device before its entry is recorded.
    plotAdded();
    plot_data_items.insert(std::clamp(index, 0, int(plot_data_items.size())), item);
}

void SpectrometerPlotPresenter::removePlotDataItem(int index) {
    if (index < 0 || index >= plot_data_items.size())
        return;
    if (plot_data_items.at(index).show)
        --visible_plots_no;
    plot_data_items.removeAt(index);
}

void SpectrometerPlotPresenter::toggleShowPlotItem(int index, bool show) {
    if (index >= 0 && index < plot_data_items.size())
        plot_data_items[index].show = show;
}

bool SpectrometerPlotPresenter::isShown(int index) const {
    return index >= 0 && index < plot_data_items.size() && plot_data_items.at(index).show;
}

void SpectrometerPlotPresenter::updatePlotItem(const QVector<double>& x, const QVector<double>& y,
                                               int index) {
    if (index < 0 || index >= plot_data_items.size())
        return;
    plot_data_items[index].x = x;
    plot_data_items[index].y = y;
}

void SpectrometerPlotPresenter::refreshLastPlotItem() {
    if (plot_data_items.isEmpty())
        return;
    const int last = plot_data_items.size() - 1;
    if (const auto spectrum = workspace()->getSpectrum(last))
        plot_data_items[last].colour = spectrum->colour();
}

void SpectrometerPlotPresenter::clearPlotItems() {
    plot_data_items.clear();
    visible_plots_no = 0;
}
