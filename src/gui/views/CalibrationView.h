#pragma once

#include <QDialog>

#include <memory>

class CalibrationPlotView;
class CalibrationPresenter;
class GuidedCalibrationPresenter;
class CalibrationToolView;
class MainWindow;
class QTableWidget;
class QVBoxLayout;

namespace Ui {
class CalibrationView;
}

// The wavelength calibration tool: an application-modal dialog with the checked spectrum
// against pixel number on the left and the table of calibration points with its buttons on the
// right. The caller runs it with exec(); the dialog's behaviour is its presenter's.
class CalibrationView : public QDialog {
    Q_OBJECT

public:
    // Builds the dialog and plots the first checked spectrum of the main window's workspace.
    explicit CalibrationView(MainWindow* main_window);
    ~CalibrationView() override;

    // Title first, then the toolbox and the plot, the plot on the left and the toolbox on the
    // right.
    void initUI();
    void configureTitle();
    void plotCalibrationSpectrum();

    // The toolbox's table of calibration points.
    QTableWidget* cal_table() const;
    QVBoxLayout* left_vertical_layout() const;
    QVBoxLayout* right_vertical_layout() const;

    // Every way of ending the dialog (Done, the close button, Escape, Yes after a calibration)
    // comes here; it re-reads the device after a successful calibration, and is refused while a
    // calibration task runs.
    void done(int result) override;

    MainWindow* const main_window;
    CalibrationPresenter* cal_presenter = nullptr;
    CalibrationPlotView* cal_plot = nullptr;
    CalibrationToolView* cal_toolbox = nullptr;
    GuidedCalibrationPresenter* guided_presenter = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::CalibrationView> ui;
};
