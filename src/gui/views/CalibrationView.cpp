#include "views/CalibrationView.h"

#include "presenters/CalibrationPresenter.h"
#include "presenters/GuidedCalibrationPresenter.h"
#include "shell/MainWindow.h"
#include "ui_calibration_view.h"
#include "views/CalibrationPlotView.h"
#include "views/CalibrationToolView.h"

#include <QCloseEvent>
#include <QIcon>
#include <QTableWidget>

CalibrationView::CalibrationView(MainWindow* window)
    : QDialog(window)
    , main_window(window)
    , ui(std::make_unique<Ui::CalibrationView>()) {
    ui->setupUi(this);
    cal_presenter = new CalibrationPresenter(this, main_window, this);
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    initUI();
    plotCalibrationSpectrum();
}

CalibrationView::~CalibrationView() {
    // The guided presenter listens to the table: it goes before the table does.
    delete guided_presenter;
    guided_presenter = nullptr;
}

void CalibrationView::initUI() {
    configureTitle();
    cal_toolbox = new CalibrationToolView(cal_presenter, this);
    cal_plot = new CalibrationPlotView(this, main_window);
    ui->left_vertical_layout->addWidget(cal_plot);
    ui->right_vertical_layout->addWidget(cal_toolbox);
    guided_presenter = new GuidedCalibrationPresenter(this, main_window, this);
    // The plot keeps its room beside the wider toolbox.
    resize(width() + cal_toolbox->minimumWidth() - 220, height());
}

void CalibrationView::configureTitle() {
    cal_presenter->configureTitle();
}

void CalibrationView::plotCalibrationSpectrum() {
    cal_presenter->plotCalibrationSpectrum();
}

QTableWidget* CalibrationView::cal_table() const {
    return cal_toolbox ? cal_toolbox->cal_table : nullptr;
}

QVBoxLayout* CalibrationView::left_vertical_layout() const {
    return ui->left_vertical_layout;
}

QVBoxLayout* CalibrationView::right_vertical_layout() const {
    return ui->right_vertical_layout;
}

void CalibrationView::closeEvent(QCloseEvent* event) {
    // The normal close rejects the dialog, which ends in done(): the device is re-read there, so
    // that Escape ends the tool the same way as Done or the window's close button.
    QDialog::closeEvent(event);
}

void CalibrationView::done(int result) {
    // While the points are being fitted and written the tool stays open, as Done is disabled:
    // closing now would skip reading the new calibration back from the device.
    if (cal_presenter->calibrationRunning())
        return;
    if (isVisible())
        cal_presenter->onClose();
    QDialog::done(result);
}
