#pragma once

#include "data/CalibrationHistory.h"
#include "device/DeviceIdentity.h"
#include "numeric/CalibrationModel.h"
#include "numeric/GuidedCalibration.h"
#include "numeric/LampLibrary.h"

#include <QObject>
#include <QVector>

#include <memory>
#include <optional>

class CalibrationView;
class MainWindow;
class Spectrometer;
class Spectrum;

// The calibration tool's guided mode and history. Find Lines finds the chosen lamp's lines in the
// spectrum, pairs them with the lamp's table through the device's current calibration and puts
// them into the points table (pixel with decimals, wavelength), each row ticked when it is part
// of the fit: outliers and lines crowded by a neighbour or faint come unticked, and ticking one
// puts it back. Whatever fills the table (found lines, points picked by hand, edits), the fit of
// its ticked points is shown: each row's residual (outliers in red), the order, the residual
// standard error with its degrees of freedom and the uncertainty, inside the points and where the
// scale is extrapolated. Lines that do not match the lamp are said in red, and Calibrate asks
// before writing them. Exclude Outliers unticks the flagged rows; Preview draws the spectrum on
// the new wavelengths with the lamp's lines, and Calibrate shows it before writing found lines.
// Every calibration written goes into the history under the device's identity (name and serial
// number), and Restore Previous lists this device's calibrations and writes the one chosen back,
// after asking.
class GuidedCalibrationPresenter : public QObject {
    Q_OBJECT

public:
    GuidedCalibrationPresenter(CalibrationView* cal_view, MainWindow* main_window,
                               QObject* parent = nullptr);

    void findLines();
    void excludeOutliers();
    // The preview of the table's fit; `asking`: with "Write to Device" and Cancel, true when the
    // write was chosen. False at once when the table gives no fit.
    bool preview(bool asking);
    // The table holds lines found in the spectrum (Calibrate previews them first).
    bool hasFoundLines() const { return lamp_.has_value(); }
    // How the table is fitted: freely for lines found in a spectrum, bounded for points by hand.
    CalibrationModel::FitKind fitKind() const;
    // Why the lines found do not match the lamp; empty when they do.
    const QString& mismatch() const { return mismatch_; }
    // The fit's summary: order, residual error, degrees of freedom and uncertainty.
    static QString fitSummary(const CalibrationModel::FitResult& fit);
    // The fit of the table's points, residuals, outliers and the summary line, again.
    void refresh();
    // A calibration was written: into the history.
    void recordWritten(const CalibrationModel::WriteOutcome& outcome);
    void restorePrevious();
    // The device as the history keys it, asked of the device the first time it is needed while
    // it is connected; empty without a device that tells its name.
    const DeviceIdentity& identity();

    // The table's points as the last refresh fitted them.
    const GuidedCalibration::Result& tableFit() const { return fit_; }
    CalibrationHistory history;

private:
    int startPixel() const;
    // The pixels the device reads, for the uncertainty over the detector.
    int pixels() const;
    // The first checked spectrum of the workspace; null when none is checked.
    std::shared_ptr<Spectrum> checkedSpectrum() const;
    // The checked spectrum's values and the device's current wavelengths for them.
    bool readSpectrum(QVector<double>& values, QVector<double>& wavelengths) const;
    // The checked spectrum's values as one raw frame's counts, for the saturation test.
    QVector<double> perFrame(const QVector<double>& values) const;
    void fillTable(const GuidedCalibration::Result& result);
    void updateRestoreButton();
    // Says (in the log and a message box) that the history was not written.
    void historyNotWritten(const QString& text);
    // Adds a calibration written to the device to the history; false (and said) when it could
    // not be added. `failed` begins the message ("The calibration was written to the device, but
    // it could not be added to the history").
    bool record(CalibrationHistory::Entry entry, const QString& failed);

    CalibrationView* const cal_view;
    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    std::optional<LampLibrary::Lamp> lamp_; // the lamp of the lines in the table
    GuidedCalibration::Result fit_;
    QString found_note_; // what Find Lines found, shown with the fit
    QString mismatch_;   // why the lines found do not match the lamp
    bool refreshing_ = false;
    DeviceIdentity identity_;
};
