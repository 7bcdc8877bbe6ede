#pragma once

#include "AcquisitionSettings.h"
#include "app/ErrorRecord.h"
#include "data/SeriesCsvWriter.h"
#include "device/AutoExposureRun.h"
#include "device/MeasurementConditions.h"
#include "device/SpectrometerHost.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QVector>

#include <memory>
#include <optional>

class Spectrometer;
class Spectrum;

// One headless acquisition: connects the spectrometer as the connection dialog does, applies the
// settings through the spectrometer's own operations, runs the application's acquisition loop and
// writes every completed spectrum as a spectrum file the moment it arrives, printing its path.
//
// It is the spectrometer's host: it owns the pool the frame tasks run on and continues the run
// after each frame (Spectrometer::continueRun), as the plot does in the desktop application. Hangs
// and bad frames are handled by the spectrometer's loop; a lost device, a failed frame task, a
// file that cannot be written or Ctrl+C end the run, keeping every file already written.
class AcquisitionSession : public QObject, public SpectrometerHost {
    Q_OBJECT

public:
    explicit AcquisitionSession(AcquisitionSettings settings, QObject* parent = nullptr);
    ~AcquisitionSession() override;

    AcquisitionSession(const AcquisitionSession&) = delete;
    AcquisitionSession& operator=(const AcquisitionSession&) = delete;

    // Runs the acquisition to its end; prints the paths on standard output and a failure message
    // on standard error. Returns the exit status: 0 when every spectrum was written, 1 otherwise.
    int run();

    // How the search for the integration time ended, once it ran (auto_itime).
    const std::optional<AutoExposureResult>& autoExposure() const { return autoExposure_; }

    // SpectrometerHost
    QThreadPool* threadpool() override;
    bool fpsEnabled() const override;
    void startDataStream(bool continuous) override;
    void continuation() override;
    // False once stopped and for the last spectrum of the count: no frame is read after it.
    bool goesOn(bool completes_spectrum) const override;

private:
    // Reads the background and reference files, checks that the measurement type has what it
    // needs and makes the output folder; all before the device is touched.
    void prepare();
    void connectDevice();
    void applySettings();
    // Runs the search for the integration time; a search that did not end with a time set
    // finishes the session.
    void findItime();
    void takeSpectrum(const QVector<double>& data);
    // Adds the spectrum's row to the series file; false (with the run finished) when it fails.
    bool addSeriesRow(const Spectrum& spectrum);
    void traceback(const ErrorRecord& record);
    void deviceLost();
    void checkPeak(int peak);
    void interrupt();
    // Ends the run (once): the loop stops and the status and message are kept.
    void finish(int status, const QString& message = {});
    void shutDown();
    QString lostMessage() const;
    // The Intensity column of a spectrum file, and the settings it was measured with.
    static QVector<double> readTable(const QString& path, const QString& what,
                                     std::optional<MeasurementConditions>& conditions);

    AcquisitionSettings settings_;
    QVector<double> background_;
    QVector<double> reference_;
    std::optional<MeasurementConditions> background_conditions_;
    std::optional<MeasurementConditions> reference_conditions_;
    QThreadPool pool_;
    // Destroyed before the pool: its destructor waits for the last frame task.
    std::unique_ptr<Spectrometer> spectrometer_;
    QEventLoop loop_;
    QString deviceText_;
    bool running_ = false;
    bool stop_flag_ = true;
    bool finished_ = false;
    bool saturated_ = false;
    int written_ = 0;
    int status_ = 0;
    QString message_;
    std::optional<ErrorRecord> connectionError_;
    std::optional<AutoExposureResult> autoExposure_;
    AutoExposureRun* search_ = nullptr; // while the search runs
    // The series file and the start of its elapsed time (the first spectrum's arrival).
    SeriesCsvWriter series_;
    QElapsedTimer series_clock_;
};
