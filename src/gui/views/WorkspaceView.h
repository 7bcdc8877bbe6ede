#pragma once

#include <QWidget>

class MainWindow;
class QListView;
class Spectrometer;
class WorkspacePresenter;

// The "Spectra" panel above the toolbox: the list of measured and loaded spectra. For now it
// shows its empty list; the workspace presenter keeps the newest spectrum.
class WorkspaceView : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceView(MainWindow* main_window, QWidget* parent = nullptr);

    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    WorkspacePresenter* workspace_view_presenter;
    QListView* workspace_list_view;
    // Keep every new spectrum instead of replacing the previous one (the tool bar's pin).
    bool keep_new_spectra = false;
    // Scroll the list to the newest spectrum as it arrives.
    bool scroll_to_spectrum = true;
};
