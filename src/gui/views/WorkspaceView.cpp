#include "views/WorkspaceView.h"

#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QListView>
#include <QTabWidget>
#include <QVBoxLayout>

WorkspaceView::WorkspaceView(MainWindow* window, QWidget* parent)
    : QWidget(parent)
    , main_window(window)
    , spectrometer(window->spectrometer) {
    setObjectName(QStringLiteral("workspace_view"));
    setFixedWidth(230);
    setMinimumHeight(250);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(1, 1, 1, 1);
    grid->setSpacing(1);
    auto* label = new QLabel(QStringLiteral("Spectra"), this);
    label->setObjectName(QStringLiteral("spectra_label"));
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
    grid->addWidget(label, 0, 0);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("workspace_tab_widget"));
    auto* workspace = new QWidget(tabs);
    auto* layout = new QVBoxLayout(workspace);
    layout->setContentsMargins(0, 0, 0, 0);
    workspace_list_view = new QListView(workspace);
    workspace_list_view->setObjectName(QStringLiteral("workspace_list_view"));
    layout->addWidget(workspace_list_view);
    tabs->addTab(workspace, QStringLiteral("Workspace"));
    grid->addWidget(tabs, 1, 0);

    workspace_view_presenter = new WorkspacePresenter(this, main_window, this);
}
