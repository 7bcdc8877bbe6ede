#pragma once

#include <QWidget>

class MainWindow;
class PlotDisplayPropertiesView;
class QVBoxLayout;
class SmoothingView;
class SpectrometerPlotPresenter;
class WhitePlot;

// The large spectrum plot of the main window, with the display-properties and smoothing panels
// that the main view places in its settings row. The plot's behaviour is its presenter's.
class SpectrometerPlotView : public QWidget {
    Q_OBJECT

public:
    explicit SpectrometerPlotView(MainWindow* main_window, QWidget* parent = nullptr);
    // The plot's least height (px): what is left for it in a small window, whatever the font.
    static constexpr int MINIMUM_PLOT_HEIGHT = 150;

    // Each forwards to the presenter.
    void readUserDefaults();
    void createPlotWindow();
    void toggleLightPlotTheme();
    void toggleDarkPlotTheme();
    // Puts the plot widget, with its least height, at the top of plot_layout.
    void configureLayout();

    MainWindow* const main_window;
    SpectrometerPlotPresenter* presenter = nullptr;
    PlotDisplayPropertiesView* plot_properties_view = nullptr;
    SmoothingView* smoothing_view = nullptr;
    QVBoxLayout* plot_layout = nullptr;
    WhitePlot* plot_window = nullptr;
};
