#pragma once

#include <QWidget>

#include <memory>

class CalibrationPresenter;
class QPushButton;
class QTableWidget;

namespace Ui {
class CalibrationToolView;
}

// The right-hand side of the calibration tool: Add and Delete above the table of calibration
// points (Pixel, "Wavelength (nm)"), Calibrate and Done below it. Each button forwards to the
// calibration presenter.
class CalibrationToolView : public QWidget {
    Q_OBJECT

public:
    static constexpr int PIXEL_COLUMN = 0;
    static constexpr int WAVELENGTH_COLUMN = 1;

    CalibrationToolView(CalibrationPresenter* presenter, QWidget* parent = nullptr);
    ~CalibrationToolView() override;

    void polynomialFit();
    void addRow();
    void removeRow();

    QPushButton* add_button;
    QPushButton* delete_button;
    QPushButton* calibrate_button;
    QPushButton* done_button;
    QTableWidget* cal_table;

private:
    void configureTable();

    std::unique_ptr<Ui::CalibrationToolView> ui;
    CalibrationPresenter* const cal_presenter;
};
