#pragma once

#include <QWidget>

class MainWindow;
class Spectrometer;
class ToolBoxPresenter;
class WorkspaceView;

// The "Properties" panel below the spectra list: the current spectrum's properties and data.
// For now it shows its empty tabs.
class ToolBoxView : public QWidget {
    Q_OBJECT

public:
    ToolBoxView(MainWindow* main_window, WorkspaceView* workspace_view, QWidget* parent = nullptr);

    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    WorkspaceView* const workspace_view;
    ToolBoxPresenter* toolbox_presenter;
};
