/*
 * Builds the calibration toolbox from its designer form and adds the lamp selector, Find Lines,
 * the fit label and a row of three guided buttons around the table. The constructor caches the
 * form's widgets in public members, sets up the three-column table, then inserts the extra
 * controls into the form's tool layout. Add, Delete and Calibrate are wired to methods that only
 * forward to the calibration presenter, and Done closes the top-level window. The lamp, Find
 * Lines, Exclude Outliers, Preview and Restore Previous controls are not connected here.
 */
#include "views/CalibrationToolView.h"

#include "presenters/CalibrationPresenter.h"
#include "ui_calibration_tool_view.h"
#include "views/FloatDelegate.h"
#include "views/IntDelegate.h"

#include "numeric/LampLibrary.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>

#include <algorithm>

CalibrationToolView::CalibrationToolView(CalibrationPresenter* presenter, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CalibrationToolView>())
    , cal_presenter(presenter) {
    // setupUi must run first: every pointer copied below, and the tool layout that
    // addGuidedControls inserts into, come from the form.
    ui->setupUi(this);
    add_button = ui->add_button;
    delete_button = ui->delete_button;
    calibrate_button = ui->calibrate_button;
    done_button = ui->done_button;
    cal_table = ui->cal_table;
    configureTable();
    addGuidedControls();
    // Room for the residual column and the guided mode's buttons.
    setMinimumWidth(360);
    setMaximumWidth(380);

    connect(add_button, &QPushButton::clicked, this, &CalibrationToolView::addRow);
    connect(delete_button, &QPushButton::clicked, this, &CalibrationToolView::removeRow);
    connect(calibrate_button, &QPushButton::clicked, this, &CalibrationToolView::polynomialFit);
    // Done closes the whole dialog, through its close event like any other close.
    connect(done_button, &QPushButton::clicked, this, [this] { window()->close(); });
}

// Defined here rather than in the header because Ui::CalibrationToolView is only forward-declared
// there, and the unique_ptr's deleter needs the complete type.
CalibrationToolView::~CalibrationToolView() = default;

void CalibrationToolView::configureTable() {
    // The table starts with a single empty row of Pixel, Wavelength and Residual cells.
    cal_table->setRowCount(1);
    cal_table->setColumnCount(3);
    cal_table->setHorizontalHeaderLabels({QStringLiteral("Pixel"),
                                          QStringLiteral("Wavelength (nm)"),
                                          QStringLiteral("Residual (nm)")});
    QFont header_font = cal_table->horizontalHeader()->font();
    header_font.setBold(true);
    header_font.setPointSize(8);
    cal_table->horizontalHeader()->setFont(header_font);
    // The label items that setHorizontalHeaderLabels just created get the same bold 8-point font,
    // so items and header agree.
    for (int column = 0; column < cal_table->columnCount(); ++column)
        cal_table->horizontalHeaderItem(column)->setFont(header_font);
    // The headers are bold already; the current column needs no further emphasis.
    cal_table->horizontalHeader()->setHighlightSections(false);
    cal_table->horizontalHeader()->setDefaultSectionSize(100);
    cal_table->horizontalHeader()->setMinimumSectionSize(20);
    // The columns stay in view in the narrow toolbox: the residual column takes what is left.
    cal_table->horizontalHeader()->setStretchLastSection(true);
    cal_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A found line's pixel has three decimals beside its tick box.
    cal_table->setColumnWidth(
        PIXEL_COLUMN,
        std::max(90, cal_table->fontMetrics().horizontalAdvance(QStringLiteral("0000.000")) +
                         cal_table->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 24));
    cal_table->setColumnWidth(WAVELENGTH_COLUMN, 115);
    cal_table->verticalHeader()->setDefaultSectionSize(20);
    cal_table->verticalHeader()->setMinimumSectionSize(10);
    cal_table->setSelectionMode(QAbstractItemView::SingleSelection);
    cal_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    cal_table->setShowGrid(true);
    cal_table->setWordWrap(false);
    cal_table->setCornerButtonEnabled(false);
    // With AdjustToContents the table's size hint follows its rows and columns, while the 300 by
    // 285 minimum keeps a nearly empty table from shrinking below that.
    cal_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    cal_table->setMinimumSize(300, 285);
    // Editing starts on a double-click, the platform's edit key or any typed key, so a value can
    // be typed straight into the selected cell.
    cal_table->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    // Only the Pixel and Wavelength columns get a delegate; the residual column keeps the table's
    // default editor.
    cal_table->setItemDelegateForColumn(PIXEL_COLUMN, new IntDelegate(cal_table));
    cal_table->setItemDelegateForColumn(WAVELENGTH_COLUMN, new FloatDelegate(cal_table));
}

void CalibrationToolView::addGuidedControls() {
    // The lamp row goes in at index 0, the top of the tool layout.
    auto* lamp_row = new QHBoxLayout;
    lamp_row->addWidget(new QLabel(QStringLiteral("Lamp:"), this));
    lamp_combo = new QComboBox(this);
    lamp_combo->setObjectName(QStringLiteral("lamp_combo"));
    // The combo's entries are LampLibrary::names() in the order that call returns them.
    lamp_combo->addItems(LampLibrary::names());
    lamp_combo->setToolTip(QStringLiteral("The calibration lamp whose lines the spectrum shows"));
    lamp_row->addWidget(lamp_combo, 1);
    find_lines_button = new QPushButton(QStringLiteral("Find Lines"), this);
    find_lines_button->setObjectName(QStringLiteral("find_lines_button"));
    find_lines_button->setToolTip(
        QStringLiteral("Find the lamp's lines in the spectrum and fill the table with them"));
    lamp_row->addWidget(find_lines_button);
    ui->tool_layout->insertLayout(0, lamp_row);

    fit_label = new QLabel(this);
    fit_label->setObjectName(QStringLiteral("fit_label"));
    fit_label->setWordWrap(true);
    auto* guided_row = new QHBoxLayout;
    exclude_outliers_button = new QPushButton(QStringLiteral("Exclude Outliers"), this);
    exclude_outliers_button->setObjectName(QStringLiteral("exclude_outliers_button"));
    exclude_outliers_button->setToolTip(QStringLiteral("Remove the rows flagged as outliers"));
    // Exclude Outliers and Preview start disabled while Restore Previous starts enabled; enabling
    // them is left to whoever holds these public pointers.
    exclude_outliers_button->setEnabled(false);
    preview_button = new QPushButton(QStringLiteral("Preview"), this);
    preview_button->setObjectName(QStringLiteral("preview_button"));
    preview_button->setToolTip(
        QStringLiteral("The spectrum on the new wavelengths with the lamp's lines"));
    preview_button->setEnabled(false);
    restore_previous_button = new QPushButton(QStringLiteral("Restore Previous"), this);
    restore_previous_button->setObjectName(QStringLiteral("restore_previous_button"));
    restore_previous_button->setToolTip(
        QStringLiteral("Write back the coefficients the device held before its last calibration"));
    guided_row->addWidget(exclude_outliers_button);
    guided_row->addWidget(preview_button);
    guided_row->addWidget(restore_previous_button);
    guided_row->setSpacing(2);
    // Below the table, above Calibrate and Done.
    const int below_table = ui->tool_layout->indexOf(cal_table) + 1;
    // The table's index is read after the lamp row went in at 0, so it already counts that row;
    // e.g. a table at index 2 puts fit_label at 3 and the button row at 4.
    ui->tool_layout->insertWidget(below_table, fit_label);
    ui->tool_layout->insertLayout(below_table + 1, guided_row);
}

// Each of these three slots only calls the calibration presenter's method of the same name.
void CalibrationToolView::polynomialFit() {
    cal_presenter->polynomialFit();
}

void CalibrationToolView::addRow() {
    cal_presenter->addRow();
}

void CalibrationToolView::removeRow() {
    cal_presenter->removeRow();
}
