#pragma once

#include <QModelIndex>
#include <QVector>
#include <QWidget>

#include <memory>

namespace Ui {
class WorkspaceViewForm;
}

class MainWindow;
class QLabel;
class SpectrumListView;
class QTabWidget;
class QVBoxLayout;
class Spectrometer;
class Workspace;
class WorkspaceFrame;
class WorkspacePresenter;

// The "Spectra" panel above the toolbox: a tab holding the workspace frame, which carries the
// workspace tool bar and the list of measured and loaded spectra. It creates the workspace
// presenter, hands it the spectrometer's processed results and the list's changes of current
// row, and holds the workspace model once the presenter has built it.
class WorkspaceView : public QWidget {
    Q_OBJECT

public:
    explicit WorkspaceView(MainWindow* main_window, QWidget* parent = nullptr);
    ~WorkspaceView() override;

    // Forwarded to the presenter.
    void createWorkspace();
    void onRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void updateWorkspace(const QVector<double>& spectrum);

    WorkspaceFrame* frame() const { return workspace_view_frame; }
    SpectrumListView* workspace_list_view() const;

    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    WorkspacePresenter* workspace_view_presenter = nullptr;
    // The frame stores itself here while it is built.
    WorkspaceFrame* workspace_view_frame = nullptr;
    // Set by the presenter's createWorkspace.
    Workspace* workspace_model = nullptr;
    // Keep every new spectrum instead of replacing the previous one (the tool bar's pin).
    bool keep_new_spectra = false;
    // Scroll the list to the newest spectrum as it arrives.
    bool scroll_to_spectrum = true;

    // From the form.
    QLabel* spectra_label;
    QTabWidget* workspace_tab_widget;
    QVBoxLayout* workspace_layout;

private:
    std::unique_ptr<Ui::WorkspaceViewForm> ui;
};
