#include "views/PlotDisplayPropertiesView.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

PlotDisplayPropertiesView::PlotDisplayPropertiesView(QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("plot_properties_view"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(5, 0, 5, 0);
    grid->setColumnMinimumWidth(1, 90);

    show_groupbox = new QGroupBox(QStringLiteral("Plot Properties"), this);
    show_groupbox->setMinimumWidth(250);
    grid->addWidget(show_groupbox, 0, 0);

    cursor_pos_groupbox = new QGroupBox(QStringLiteral("Cursor"), this);
    auto* cursor = new QGridLayout(cursor_pos_groupbox);
    x_pos_label = new QLabel(QStringLiteral("X:"), cursor_pos_groupbox);
    y_pos_label = new QLabel(QStringLiteral("Y:"), cursor_pos_groupbox);
    cursor->addWidget(x_pos_label, 0, 0);
    cursor->addWidget(y_pos_label, 1, 0);
    grid->addWidget(cursor_pos_groupbox, 0, 1);
}
