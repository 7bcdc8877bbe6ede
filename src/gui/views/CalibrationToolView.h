#pragma once

#include <QWidget>

#include <memory>

class CalibrationPresenter;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace Ui {
class CalibrationToolView;
}

// The right-hand side of the calibration tool: the lamp and Find Lines (the guided mode), Add
// and Delete above the table of calibration points (Pixel, "Wavelength (nm)", "Residual (nm)"),
// the fit's summary with Exclude Outliers, Preview and Restore Previous, and Calibrate and Done
// below it. The manual buttons forward to the calibration presenter, the guided ones to the
// guided calibration presenter.
class CalibrationToolView : public QWidget {
    Q_OBJECT

public:
    static constexpr int PIXEL_COLUMN = 0;
    static constexpr int WAVELENGTH_COLUMN = 1;
    static constexpr int RESIDUAL_COLUMN = 2;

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
    QComboBox* lamp_combo;
    QPushButton* find_lines_button;
    QLabel* fit_label;
    QPushButton* exclude_outliers_button;
    QPushButton* preview_button;
    QPushButton* restore_previous_button;

private:
    void configureTable();
    void addGuidedControls();

    std::unique_ptr<Ui::CalibrationToolView> ui;
    CalibrationPresenter* const cal_presenter;
};
