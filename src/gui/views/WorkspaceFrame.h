#pragma once

#include <QColor>
#include <QFrame>

#include <memory>
#include <optional>

namespace Ui {
class WorkspaceFrameForm;
}

class QAction;
class SpectrumListView;
class QToolBar;
class QVBoxLayout;
class WorkspacePresenter;
class WorkspaceView;

// The workspace view's frame: the workspace tool bar (Keep Spectrum, Delete, Clear All, Check
// All Selected, Uncheck All) above the list of spectra. Every action is forwarded to the
// workspace presenter; all five start disabled.
class WorkspaceFrame : public QFrame {
    Q_OBJECT

public:
    // Registers itself as the view's frame.
    explicit WorkspaceFrame(WorkspaceView* workspace_view);
    ~WorkspaceFrame() override;

    void addToolBar();
    void addToolBarActions(QToolBar* toolbar);
    // Draws the five icons in the colour; without one, white in the dark theme, black otherwise.
    void setIcons(const std::optional<QColor>& color = std::nullopt);

    // Forwarded to the presenter.
    void toggleWorkspaceActions(bool enabled);
    void clearAllSpectra();
    void deleteSelectedSpectra();
    void checkSelectedSpectra();
    void uncheckAllSpectra();
    void keepSelectedSpectrum();

    WorkspaceView* const workspace_view;
    WorkspacePresenter* const workspace_view_presenter;
    QToolBar* toolbar = nullptr;

    // From the form.
    QVBoxLayout* workspace_toolbar_layout;
    SpectrumListView* workspace_list_view;
    QAction* keep_spectrum_action;
    QAction* delete_action;
    QAction* clear_all_action;
    QAction* check_all_action;
    QAction* uncheck_all_action;

private:
    std::unique_ptr<Ui::WorkspaceFrameForm> ui;
};
