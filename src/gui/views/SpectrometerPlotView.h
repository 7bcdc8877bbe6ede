#pragma once

#include <QWidget>

class MainWindow;
class PlotDisplayPropertiesView;
class SmoothingView;
class SpectrometerPlotPresenter;
class WhitePlot;

// The large spectrum plot of the main window, with the display-properties and smoothing panels
// that the main view places in its settings row. For now the plot shows its empty axes.
class SpectrometerPlotView : public QWidget {
    Q_OBJECT

public:
    explicit SpectrometerPlotView(MainWindow* main_window, QWidget* parent = nullptr);

    MainWindow* const main_window;
    WhitePlot* plot_window;
    PlotDisplayPropertiesView* plot_properties_view;
    SmoothingView* smoothing_view;
    SpectrometerPlotPresenter* presenter;
};
