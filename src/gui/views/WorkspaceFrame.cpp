/*
 * Builds the frame that holds the workspace tool bar and the spectrum list. It loads the form,
 * copies the layout, list view and five actions into public fields, and records itself in the
 * owning view. Each action's triggered signal goes to a slot that only forwards to the presenter.
 * The actions are then placed on a tool bar and given font icons. The presenter pointer is read
 * from the view in the initialiser list, so the view must create its presenter before this frame.
 * setIcons can be called again later to redraw the icons in another colour.
 */
#include "views/WorkspaceFrame.h"

#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "ui_workspace_frame.h"
#include "views/WorkspaceView.h"
#include "widgets/IconFont.h"

#include "widgets/SpectrumListView.h"
#include <QAction>
#include <QToolBar>
#include <QVBoxLayout>

#include <utility>

WorkspaceFrame::WorkspaceFrame(WorkspaceView* view)
    : QFrame(view)
    , workspace_view(view)
    , workspace_view_presenter(view->workspace_view_presenter)
    , ui(std::make_unique<Ui::WorkspaceFrameForm>()) {
    // setupUi must run before the field copies below, since the form's widgets and actions exist
    // only once it has built them.
    ui->setupUi(this);
    setObjectName(QStringLiteral("workspace_frame"));
    workspace_toolbar_layout = ui->workspace_toolbar_layout;
    workspace_list_view = ui->workspace_list_view;
    keep_spectrum_action = ui->keep_spectrum_action;
    delete_action = ui->delete_action;
    clear_all_action = ui->clear_all_action;
    check_all_action = ui->check_all_action;
    uncheck_all_action = ui->uncheck_all_action;
    // The view reads the list view through this pointer in workspace_list_view(). It calls that
    // right after this constructor returns, so the pointer must be set here.
    workspace_view->workspace_view_frame = this;

    connect(keep_spectrum_action, &QAction::triggered, this, &WorkspaceFrame::keepSelectedSpectrum);
    connect(delete_action, &QAction::triggered, this, &WorkspaceFrame::deleteSelectedSpectra);
    connect(clear_all_action, &QAction::triggered, this, &WorkspaceFrame::clearAllSpectra);
    connect(check_all_action, &QAction::triggered, this, &WorkspaceFrame::checkSelectedSpectra);
    connect(uncheck_all_action, &QAction::triggered, this, &WorkspaceFrame::uncheckAllSpectra);

    // This comes after the field copies because addToolBar reads the action fields and
    // workspace_toolbar_layout.
    addToolBar();

    // An empty check box shows a thin grey border.
    workspace_list_view->setStyleSheet(
        QStringLiteral("QTableView::indicator:unchecked { border:0.75px solid grey; }"));
}

WorkspaceFrame::~WorkspaceFrame() = default;

void WorkspaceFrame::addToolBar() {
    // The tool bar is parented to the frame, so Qt deletes it with the frame; the layout only
    // positions it.
    toolbar = new QToolBar(this);
    toolbar->setObjectName(QStringLiteral("workspace_toolbar"));
    addToolBarActions(toolbar);
    setIcons();
    toolbar->setIconSize(QSize(18, 18));
    workspace_toolbar_layout->addWidget(toolbar);
}

void WorkspaceFrame::addToolBarActions(QToolBar* bar) {
    bar->addAction(keep_spectrum_action);
    bar->addAction(delete_action);
    bar->addAction(clear_all_action);
    bar->addSeparator();
    bar->addAction(check_all_action);
    bar->addAction(uncheck_all_action);
}

void WorkspaceFrame::setIcons(const std::optional<QColor>& color) {
    // With no colour given, the theme decides. An unset is_dark_theme counts as light, so the
    // icons are black until the theme is known.
    const QColor drawn = color.value_or(workspace_view->main_window->is_dark_theme.value_or(false)
                                            ? QColor(Qt::white)
                                            : QColor(Qt::black));
    // Each name is in IconFont's "<set>.<icon>" form. A name no font knows gives an empty icon and
    // a logged warning.
    const std::pair<QAction*, const char*> icons[] = {
        {keep_spectrum_action, "mdi.pin-outline"},
        {delete_action, "mdi.delete"},
        {clear_all_action, "mdi.cancel"},
        {check_all_action, "mdi.checkbox-multiple-marked"},
        {uncheck_all_action, "mdi.checkbox-multiple-blank-outline"},
    };
    for (const auto& [action, name] : icons)
        action->setIcon(IconFont::icon(QString::fromLatin1(name), drawn));
}

void WorkspaceFrame::toggleWorkspaceActions(bool enabled) {
    workspace_view_presenter->toggleWorkspaceActions(enabled);
}

void WorkspaceFrame::clearAllSpectra() {
    workspace_view_presenter->clearAllSpectra();
}

void WorkspaceFrame::deleteSelectedSpectra() {
    workspace_view_presenter->deleteSelectedSpectra();
}

// Check All Selected checks only the selected rows.
void WorkspaceFrame::checkSelectedSpectra() {
    workspace_view_presenter->toggleCheckSelectedSpectra();
}

void WorkspaceFrame::uncheckAllSpectra() {
    workspace_view_presenter->toggleUncheckAllSpectra();
}

void WorkspaceFrame::keepSelectedSpectrum() {
    workspace_view_presenter->keepSelectedSpectrum();
}
