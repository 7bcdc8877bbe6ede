#include "views/CalibrationToolView.h"

#include "presenters/CalibrationPresenter.h"
#include "ui_calibration_tool_view.h"
#include "views/FloatDelegate.h"
#include "views/IntDelegate.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

CalibrationToolView::CalibrationToolView(CalibrationPresenter* presenter, QWidget* parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::CalibrationToolView>())
    , cal_presenter(presenter) {
    ui->setupUi(this);
    add_button = ui->add_button;
    delete_button = ui->delete_button;
    calibrate_button = ui->calibrate_button;
    done_button = ui->done_button;
    cal_table = ui->cal_table;
    configureTable();

    connect(add_button, &QPushButton::clicked, this, &CalibrationToolView::addRow);
    connect(delete_button, &QPushButton::clicked, this, &CalibrationToolView::removeRow);
    connect(calibrate_button, &QPushButton::clicked, this, &CalibrationToolView::polynomialFit);
    // Done closes the whole dialog, through its close event like any other close.
    connect(done_button, &QPushButton::clicked, this, [this] { window()->close(); });
}

CalibrationToolView::~CalibrationToolView() = default;

void CalibrationToolView::configureTable() {
    cal_table->setRowCount(1);
    cal_table->setColumnCount(2);
    cal_table->setHorizontalHeaderLabels(
        {QStringLiteral("Pixel"), QStringLiteral("Wavelength (nm)")});
    QFont header_font = cal_table->horizontalHeader()->font();
    header_font.setBold(true);
    header_font.setPointSize(8);
    cal_table->horizontalHeader()->setFont(header_font);
    for (int column = 0; column < cal_table->columnCount(); ++column)
        cal_table->horizontalHeaderItem(column)->setFont(header_font);
    // The headers are bold already; the current column needs no further emphasis.
    cal_table->horizontalHeader()->setHighlightSections(false);
    cal_table->horizontalHeader()->setDefaultSectionSize(100);
    cal_table->horizontalHeader()->setMinimumSectionSize(20);
    // Both columns stay in view in the narrow toolbox: the wavelength column takes what is left.
    cal_table->horizontalHeader()->setStretchLastSection(true);
    cal_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Four-digit pixel numbers need less room than the wavelength header.
    cal_table->setColumnWidth(PIXEL_COLUMN, 80);
    cal_table->verticalHeader()->setDefaultSectionSize(20);
    cal_table->verticalHeader()->setMinimumSectionSize(10);
    cal_table->setSelectionMode(QAbstractItemView::SingleSelection);
    cal_table->setSelectionBehavior(QAbstractItemView::SelectItems);
    cal_table->setShowGrid(true);
    cal_table->setWordWrap(false);
    cal_table->setCornerButtonEnabled(false);
    cal_table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    cal_table->setMinimumSize(220, 285);
    cal_table->setEditTriggers(QAbstractItemView::DoubleClicked |
                               QAbstractItemView::EditKeyPressed |
                               QAbstractItemView::AnyKeyPressed);
    cal_table->setItemDelegateForColumn(PIXEL_COLUMN, new IntDelegate(cal_table));
    cal_table->setItemDelegateForColumn(WAVELENGTH_COLUMN, new FloatDelegate(cal_table));
}

void CalibrationToolView::polynomialFit() {
    cal_presenter->polynomialFit();
}

void CalibrationToolView::addRow() {
    cal_presenter->addRow();
}

void CalibrationToolView::removeRow() {
    cal_presenter->removeRow();
}
