#include "views/ToolBoxView.h"

#include "presenters/ToolBoxPresenter.h"
#include "shell/MainWindow.h"

#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>

ToolBoxView::ToolBoxView(MainWindow* window, WorkspaceView* workspace, QWidget* parent)
    : QWidget(parent)
    , main_window(window)
    , spectrometer(window->spectrometer)
    , workspace_view(workspace) {
    setObjectName(QStringLiteral("toolbox_view"));
    setFixedWidth(230);
    setMinimumHeight(335);
    setMaximumHeight(340);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(2, 2, 2, 2);
    grid->setSpacing(2);
    auto* label = new QLabel(QStringLiteral("Properties"), this);
    label->setObjectName(QStringLiteral("properties_view"));
    QFont font(QStringLiteral("Arial"), 10);
    font.setBold(true);
    font.setItalic(true);
    label->setFont(font);
    grid->addWidget(label, 0, 0);

    auto* tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("toolbox_tab_widget"));
    tabs->addTab(new QWidget(tabs), QStringLiteral("Spectrum"));
    tabs->addTab(new QWidget(tabs), QStringLiteral("Data"));
    grid->addWidget(tabs, 1, 0);

    toolbox_presenter = new ToolBoxPresenter(this, this);
}
