#pragma once

#include <QDockWidget>

class MainWindow;
class QAction;
class QCheckBox;
class QLabel;
class QTableWidget;
class QToolBar;
class TimeSeriesPresenter;
class WhitePlot;

// The "Time Series" panel, a dock hidden until the user shows it from View: the bands followed
// during a run in a table (on/off, name, what each follows, colour), above a chart of their
// values against elapsed seconds or the clock, with its tools (add, edit, delete, colour, follow,
// pause, clear, export).
class TimeSeriesDock : public QDockWidget {
    Q_OBJECT

public:
    explicit TimeSeriesDock(MainWindow* main_window);
    // The chart's least height (px).
    static constexpr int MINIMUM_CHART_HEIGHT = 110;
    ~TimeSeriesDock() override;

    MainWindow* const main_window;
    QToolBar* toolbar = nullptr;
    QAction* add_action = nullptr;
    QAction* edit_action = nullptr;
    QAction* delete_action = nullptr;
    QAction* colour_action = nullptr;
    QAction* pause_action = nullptr;
    QAction* clear_action = nullptr;
    QAction* export_csv_action = nullptr;
    QAction* export_image_action = nullptr;
    QCheckBox* follow_box = nullptr;
    QCheckBox* clock_box = nullptr;
    QTableWidget* band_table = nullptr;
    WhitePlot* chart = nullptr;
    QLabel* points_label = nullptr;
    TimeSeriesPresenter* presenter = nullptr;

protected:
    // Opened in the window, the panel takes somewhat less than half the window's height, and
    // never less than it needs: the spectrum plot and its settings above keep the larger share.
    void showEvent(QShowEvent* event) override;
};
