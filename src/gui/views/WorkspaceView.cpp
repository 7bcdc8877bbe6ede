/*
 * Creates the spectra panel in a fixed order: form, presenter, frame, workspace model (built by
 * the presenter), and only then the signal connections. Every slot only forwards to the presenter.
 */
#include "views/WorkspaceView.h"

#include "device/Spectrometer.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "ui_workspace_view.h"
#include "views/WorkspaceFrame.h"

#include "widgets/SpectrumListView.h"
#include <QItemSelectionModel>

WorkspaceView::WorkspaceView(MainWindow* window, QWidget* parent)
    : QWidget(parent)
    , main_window(window)
    , spectrometer(window->spectrometer)
    , ui(std::make_unique<Ui::WorkspaceViewForm>()) {
    // Each step needs the one before: the presenter needs the view, the frame the presenter,
    // the workspace the frame's list view, and the list's selection model the workspace's
    // item model.
    ui->setupUi(this);
    setObjectName(QStringLiteral("workspace_view"));
    spectra_label = ui->spectra_label;
    workspace_tab_widget = ui->workspace_tab_widget;
    workspace_layout = ui->workspace_layout;
    keep_new_spectra = false;

    // The view passes itself as the presenter's parent, so Qt deletes the presenter with the view.
    workspace_view_presenter = new WorkspacePresenter(this, this);

    auto* created_frame = new WorkspaceFrame(this);
    workspace_layout->addWidget(created_frame);

    createWorkspace();

    // Each processed spectrum from the spectrometer reaches the presenter through updateWorkspace.
    connect(spectrometer, &Spectrometer::update_ws_signal, this, &WorkspaceView::updateWorkspace);
    connect(workspace_list_view()->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &WorkspaceView::onRowChanged);
}

WorkspaceView::~WorkspaceView() = default;

SpectrumListView* WorkspaceView::workspace_list_view() const {
    // This requires that the frame has been built; until the frame's constructor sets
    // workspace_view_frame, the pointer is null.
    return workspace_view_frame->workspace_list_view;
}

void WorkspaceView::createWorkspace() {
    workspace_view_presenter->createWorkspace();
}

void WorkspaceView::onRowChanged(const QModelIndex& current, const QModelIndex& previous) {
    workspace_view_presenter->onRowChanged(current, previous);
}

void WorkspaceView::updateWorkspace(const QVector<double>& spectrum) {
    workspace_view_presenter->updateWorkspace(spectrum);
}
