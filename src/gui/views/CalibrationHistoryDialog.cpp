/*
 * Lists earlier calibrations in a read-only, single-selection QTreeWidget with one top-level item
 * per Row, and hands back the chosen index through chosenRow once the dialog is accepted. The
 * constructor fills the rows, sizes the first four columns to their contents and selects
 * `selected` when it is in range. It then sizes the window so the coefficients fit, up to a cap.
 * The Write Back (Ok) button is enabled only while a row is selected.
 */
#include "views/CalibrationHistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int VISIBLE_ROWS = 8;  // rows shown without scrolling, when there are as many
constexpr int MIN_WIDTH = 640;   // pixels
constexpr int MAX_WIDTH = 1100;  // pixels; longer coefficient lists end in an ellipsis
constexpr int COLUMN_MARGIN = 6; // pixels beside each column's widest text

} // namespace

CalibrationHistoryDialog::CalibrationHistoryDialog(const QString& intro, const QVector<Row>& rows,
                                                   int selected, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("calibration_history_dialog"));
    setWindowTitle(QStringLiteral("Restore Previous"));

    intro_label = new QLabel(intro, this);
    intro_label->setObjectName(QStringLiteral("history_intro"));
    intro_label->setWordWrap(true);

    history_list = new QTreeWidget(this);
    history_list->setObjectName(QStringLiteral("history_list"));
    history_list->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Calibration"),
                                   QStringLiteral("RMS"), QStringLiteral("Points"),
                                   QStringLiteral("Coefficients (a0, a1, …)")});
    history_list->setRootIsDecorated(false);
    history_list->setItemsExpandable(false);
    history_list->setUniformRowHeights(true);
    history_list->setAlternatingRowColors(true);
    history_list->setSelectionMode(QAbstractItemView::SingleSelection);
    history_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    history_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    history_list->setTextElideMode(Qt::ElideRight);
    // Whatever does not fit ends in an ellipsis and is shown whole in its tool tip.
    history_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The text of each Row goes into the columns in the header's order. An empty tool_tip gives
    // each cell its own text as a tip, so elided text can still be read.
    for (const Row& row : rows) {
        auto* item = new QTreeWidgetItem(
            history_list, {row.date, row.source, row.rms, row.points, row.coefficients});
        // RMS and point counts are right-aligned so that their digits line up.
        item->setTextAlignment(RMS_COLUMN, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(POINTS_COLUMN, Qt::AlignRight | Qt::AlignVCenter);
        for (int column = 0; column < history_list->columnCount(); ++column)
            item->setToolTip(column, row.tool_tip.isEmpty() ? item->text(column) : row.tool_tip);
    }
    QHeaderView* header = history_list->header();
    header->setStretchLastSection(true);
    header->setSectionsMovable(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Every column except the coefficients is fitted to its contents plus a margin; the
    // coefficients column stretches as the last section.
    for (int column = DATE_COLUMN; column < COEFFICIENTS_COLUMN; ++column) {
        history_list->resizeColumnToContents(column);
        history_list->setColumnWidth(column, history_list->columnWidth(column) + COLUMN_MARGIN);
    }

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* write_back = buttons->button(QDialogButtonBox::Ok);
    write_back->setText(QStringLiteral("Write Back…"));
    write_back->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click accepts the dialog with whatever row is selected at that moment.
    connect(history_list, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    // Nothing to write back without a row.
    const auto follow = [this, write_back] { write_back->setEnabled(chosenRow() >= 0); };
    connect(history_list, &QTreeWidget::itemSelectionChanged, this, follow);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(intro_label);
    layout->addWidget(history_list, 1);
    layout->addWidget(buttons);

    // A negative or too-large `selected` leaves nothing selected, so Write Back starts out
    // disabled.
    if (selected >= 0 && selected < history_list->topLevelItemCount()) {
        QTreeWidgetItem* item = history_list->topLevelItem(selected);
        history_list->setCurrentItem(item);
        item->setSelected(true);
    }
    follow();
    history_list->setFocus();

    // Every column readable and a few rows in view, within a desktop-sized window; the
    // coefficients take the width that is left.
    int columns = header->sectionSizeHint(COEFFICIENTS_COLUMN);
    for (const Row& row : rows)
        columns =
            std::max(columns, history_list->fontMetrics().horizontalAdvance(row.coefficients) +
                                  2 * COLUMN_MARGIN);
    for (int column = DATE_COLUMN; column < COEFFICIENTS_COLUMN; ++column)
        columns += history_list->columnWidth(column);
    // An empty list has no row to measure, so the row height falls back to the font height plus 6.
    const int row_height = history_list->topLevelItemCount() > 0 ? history_list->sizeHintForRow(0)
                                                                 : fontMetrics().height() + 6;
    // The list is tall enough for 3 to 8 rows: 0 rows reserve 3, 5 rows reserve 5 and 12 rows
    // reserve 8 with scrolling.
    const int shown = std::clamp(static_cast<int>(rows.size()), 3, VISIBLE_ROWS);
    // The row height is floored at 1 so a zero size hint cannot collapse the minimum height to the
    // header alone.
    history_list->setMinimumHeight(header->sizeHint().height() + shown * std::max(row_height, 1) +
                                   2 * history_list->frameWidth() + 4);
    // Example: 900 pixels of columns plus 2 of frame, 15 of scroll bar and 22 of margins gives
    // 939, which stays as it is. 1500 pixels of columns would be capped at 1100, with the
    // coefficients elided.
    const int width =
        std::clamp(columns + 2 * history_list->frameWidth() +
                       history_list->verticalScrollBar()->sizeHint().width() +
                       layout->contentsMargins().left() + layout->contentsMargins().right(),
                   MIN_WIDTH, MAX_WIDTH);
    // Only the width is chosen here; the height comes from sizeHint, which includes the list's
    // minimum height.
    resize(width, sizeHint().height());
}

// The list allows a single selection, so the first selected item is the only one; since every item
// is top-level, indexOfTopLevelItem gives its row.
int CalibrationHistoryDialog::chosenRow() const {
    const QList<QTreeWidgetItem*> selection = history_list->selectedItems();
    return selection.isEmpty() ? -1 : history_list->indexOfTopLevelItem(selection.first());
}
