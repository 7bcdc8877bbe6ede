#pragma once

#include "app/ErrorRecord.h"
#include "numeric/CalibrationModel.h"

#include <QObject>
#include <QVariant>

class CalibrationView;
class MainWindow;
class QThreadPool;
class RunnerProgress;
class Spectrometer;
class Worker;
class WorkspaceView;

// The calibration tool's behaviour: the title and spectrum, the rows of the table, the
// calibration task (fit and device write on the thread pool) with its progress bar and answers,
// and reading the device's new wavelengths when the tool closes after a successful calibration.
class CalibrationPresenter : public QObject {
    Q_OBJECT

public:
    static constexpr int PROGRESS_STEPS = 5;

    CalibrationPresenter(CalibrationView* cal_view, MainWindow* main_window,
                         QObject* parent = nullptr);

    // "Calibration | Spectrum N", N the first checked spectrum's creation number + 1.
    void configureTitle();
    // The first checked spectrum's values against pixel number.
    void plotCalibrationSpectrum();
    void addRow();
    void removeRow();
    void polynomialFit();
    void updateProgressbar(const QVariant& value);
    void finishedCalibration();
    void calResult(const QVariant& result);
    // The task failed before sending anything (a cell that is not a number, a fit that cannot
    // be computed): the reason in a box.
    void calError(const ErrorRecord& record);
    // A write that stopped half-way: the step and what the device holds, with Restore when the
    // old coefficients are known.
    void writeFailed(const CalibrationModel::WriteOutcome& outcome);
    // Writes the coefficients back; true when the device took them all.
    bool restoreCoefficients(const std::vector<double>& previous);
    void handleMessageBox();
    void onClose();

    // A started calibration task whose result has not arrived yet.
    bool calibrationRunning() const { return running; }
    // The texts of the table's cells, row by row; no value for a cell without an item.
    CalibrationModel::Table tableTexts() const;

    static QString titleText(int creation_number);

    CalibrationView* const cal_view;
    MainWindow* const main_window;
    QThreadPool* const threadpool;
    WorkspaceView* const workspace_view;
    Spectrometer* const spectrometer;
    // Copied into each task; tests replace its sleeper to skip the device pauses.
    CalibrationModel polynomial;
    bool calibrated = false;
    // The running task; only compared, never dereferenced (the pool deletes it).
    Worker* worker = nullptr;
    RunnerProgress* progressbar = nullptr;

private:
    bool running = false;
};
