/*
 * Keeps every row of the spectrum list at one fixed height, measured by the view's own delegate on
 * a checked sample row, and measures it again whenever the model, the font or the style changes.
 */
#include "widgets/SpectrumListView.h"

#include <algorithm>

#include <QEvent>
#include <QHeaderView>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>

SpectrumListView::SpectrumListView(QWidget* parent)
    : QTableView(parent) {
    horizontalHeader()->hide();
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // A one-pixel minimum lets the default size set by fitRowHeight go below the style's usual
    // minimum section size.
    verticalHeader()->setMinimumSectionSize(1);
    // Fixed sections keep every row at the default size, so no row is measured on its own.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fitRowHeight();
}

void SpectrumListView::setModel(QAbstractItemModel* model) {
    QTableView::setModel(model);
    fitRowHeight();
}

void SpectrumListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fitRowHeight();
}

void SpectrumListView::fitRowHeight() {
    // Measured on a sample row, by the delegate that draws the rows.
    QStandardItemModel sample;
    auto* item = new QStandardItem(QStringLiteral("Spectrum 1"));
    item->setCheckable(true);
    item->setCheckState(Qt::Checked);
    sample.appendRow(item);
    // The delegate gets the view's own options, so the height follows the current font and style;
    // max(height, 1) keeps the size positive even for an empty hint.
    QStyleOptionViewItem option = viewOptions();
    const int height = itemDelegate()->sizeHint(option, sample.index(0, 0)).height();
    verticalHeader()->setDefaultSectionSize(std::max(height, 1));
}
