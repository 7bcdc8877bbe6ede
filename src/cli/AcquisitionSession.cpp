#include "AcquisitionSession.h"

#include "CommandFailure.h"
#include "Console.h"
#include "DeviceAccess.h"
#include "InterruptWatcher.h"
#include "app/Defaults.h"
#include "data/Spectrum.h"
#include "data/SpectrumFile.h"
#include "device/Serial.h"
#include "device/Spectrometer.h"
#include "protocol/DeviceCommands.h"
#include "serial/COMObject.h"
#include "serial/SimulatedSerial.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

const QString TRANSMISSION = DeviceCommands::MEASUREMENTS().at(3);
const QString ABSORPTION = DeviceCommands::MEASUREMENTS().at(4);

// The application's refusals of a measurement type that lacks its background or reference.
const QString NO_BACKGROUND =
    QStringLiteral("Error: No Background Spectrum. A background spectrum must be measured before "
                   "corrected intensity measurements can be performed.");
const QString NO_REFERENCE =
    QStringLiteral("Error: No Reference Spectrum. Background and reference spectra must be "
                   "measured before absorption or transmission measurements can be performed.");

// The device and the spectrometer count integration time in whole microseconds.
double toMicroseconds(double milliseconds) {
    return std::round(milliseconds * 1000.0);
}

} // namespace

AcquisitionSession::AcquisitionSession(AcquisitionSettings settings, QObject* parent)
    : QObject(parent)
    , settings_(std::move(settings)) {}

AcquisitionSession::~AcquisitionSession() {
    shutDown();
}

QThreadPool* AcquisitionSession::threadpool() {
    return &pool_;
}

bool AcquisitionSession::fpsEnabled() const {
    return false;
}

void AcquisitionSession::startDataStream(bool continuous) {
    // As the user's start: clear both stop flags and the frames-per-second window.
    stop_flag_ = false;
    spectrometer_->stop_clicked = false;
    spectrometer_->resetFps();
    spectrometer_->startDataStream(continuous);
}

void AcquisitionSession::continuation() {
    spectrometer_->continueRun(stop_flag_);
}

bool AcquisitionSession::goesOn(bool completes_spectrum) const {
    return !stop_flag_ && !finished_ && (!completes_spectrum || written_ + 1 < settings_.count);
}

int AcquisitionSession::run() {
    InterruptWatcher watcher;
    try {
        prepare();
        connect(&watcher, &InterruptWatcher::interrupted, this, &AcquisitionSession::interrupt);

        spectrometer_ = std::make_unique<Spectrometer>(this);
        connect(spectrometer_.get(), &Spectrometer::traceback_signal, this,
                &AcquisitionSession::traceback);
        // Queued: a port failure met while the settings are applied is handled by the loop.
        connect(spectrometer_.get(), &Spectrometer::serial_error_signal, this,
                &AcquisitionSession::deviceLost, Qt::QueuedConnection);
        connect(spectrometer_.get(), &Spectrometer::update_ws_signal, this,
                &AcquisitionSession::takeSpectrum);
        connect(spectrometer_.get(), &Spectrometer::check_peak_signal, this,
                &AcquisitionSession::checkPeak);
        // A device that sends only bad frames, or none, is named instead of waited on for ever.
        connect(spectrometer_.get(), &Spectrometer::no_good_frame_signal, this,
                [this](const QString& reason) { finish(1, reason); });
        // Tables that do not fit the frames refuse every spectrum: the run cannot go on.
        connect(spectrometer_.get(), &Spectrometer::run_refused_signal, this,
                [this](const QString& reason) {
                    finish(1, QStringLiteral("Acquisition stopped after %1 of %2 spectra: %3")
                                  .arg(written_)
                                  .arg(settings_.count)
                                  .arg(reason));
                });

        connectDevice();
        if (!watcher.wasInterrupted())
            applySettings();
        if (watcher.wasInterrupted())
            throw CommandFailure(QStringLiteral("Interrupted"));
        if (settings_.auto_itime)
            findItime();
        if (settings_.count == 0)
            finish(status_); // only the integration time was asked for
        if (!finished_) {
            // Files measured with other settings still correct the spectra, with a warning.
            const QString stale = MeasurementConditions::staleWarning(
                settings_.type, background_conditions_, reference_conditions_,
                MeasurementConditions::fromConfiguration(
                    spectrometer_->getExperimentConfiguration()));
            if (!stale.isEmpty())
                qCWarning(lcCli).noquote() << stale;
            qCInfo(lcCli).noquote()
                << QStringLiteral("Taking %1 spectr%2 into %3")
                       .arg(settings_.count)
                       .arg(settings_.count == 1 ? QStringLiteral("um") : QStringLiteral("a"))
                       .arg(QDir::toNativeSeparators(settings_.out));
            running_ = true;
            // One spectrum is a single shot; more are a continuous run, which pauses the delay
            // between spectra as the application does.
            startDataStream(settings_.count > 1);
            if (!finished_)
                loop_.exec();
        }
    } catch (const CommandFailure& failure) {
        finish(1, failure.message());
    } catch (const std::exception& error) {
        finish(1, QString::fromUtf8(error.what()));
    }
    shutDown();
    if (!message_.isEmpty())
        Console::printError(message_);
    return status_;
}

QVector<double> AcquisitionSession::readTable(const QString& path, const QString& what,
                                              std::optional<MeasurementConditions>& conditions) {
    const SpectrumFile::ReadResult result = SpectrumFile::read(path);
    if (!result.ok())
        throw CommandFailure(QStringLiteral("Cannot read the %1: %2").arg(what, result.message));
    conditions = MeasurementConditions::fromMetadata(result.record->metadata);
    return result.record->Intensity;
}

void AcquisitionSession::prepare() {
    if (settings_.background)
        background_ =
            readTable(*settings_.background, QStringLiteral("background"), background_conditions_);
    if (settings_.reference)
        reference_ =
            readTable(*settings_.reference, QStringLiteral("reference"), reference_conditions_);

    // The application's checks, with these files standing for the measured spectra. Transmission
    // and absorption compare (I - B) with the reference, so they need the background as well.
    const QString& type = settings_.type;
    if (type.toLower().contains(QLatin1String("corrected")) && background_.isEmpty())
        throw CommandFailure(NO_BACKGROUND);
    if ((type == TRANSMISSION || type == ABSORPTION) &&
        (reference_.isEmpty() || background_.isEmpty()))
        throw CommandFailure(NO_REFERENCE);

    if (settings_.count == 0)
        return; // no spectra, no files
    const QFileInfo folder(settings_.out);
    if (folder.exists() && !folder.isDir())
        throw CommandFailure(
            QStringLiteral("Cannot write into %1: it is not a folder").arg(settings_.out));
    if (!QDir().mkpath(settings_.out))
        throw CommandFailure(QStringLiteral("Cannot create the folder %1").arg(settings_.out));
    if (!settings_.series_bands.isEmpty() &&
        !series_.open(settings_.series_out, SeriesBand::columns(settings_.series_bands),
                      settings_.series_overwrite ? SeriesCsvWriter::Existing::Replace
                                                 : SeriesCsvWriter::Existing::Keep))
        throw CommandFailure(QStringLiteral("Cannot write the series: %1").arg(series_.error()));
}

void AcquisitionSession::connectDevice() {
    const QString simulated = QString::fromLatin1(COMObject::SIMULATED_DEVICE);
    const COMObject com =
        settings_.port ? DeviceAccess::identify(*settings_.port) : COMObject(simulated, simulated);
    deviceText_ = com.toString();
    qCInfo(lcCli).noquote() << QStringLiteral("Connecting to %1").arg(deviceText_);
    const Spectrometer::Connection connection = spectrometer_->selectCOM(com);

    if (!spectrometer_->hasOpenPort() || spectrometer_->COMPort != com.port) {
        QString reason = connection.error;
        if (reason.isEmpty() && connectionError_)
            reason = connectionError_->message;
        throw CommandFailure(
            reason.isEmpty() ? QStringLiteral("Cannot connect to %1").arg(deviceText_)
                             : QStringLiteral("Cannot connect to %1: %2").arg(deviceText_, reason));
    }
    if (DeviceAccess::portLost(*spectrometer_))
        throw CommandFailure(lostMessage());

    if (!settings_.port) {
        const auto port = spectrometer_->serial.get();
        if (auto* device = port ? dynamic_cast<SimulatedSerial*>(&port->port()) : nullptr)
            device->setPlotType(settings_.source);
    }
    qCInfo(lcCli).noquote() << QStringLiteral("Connected to %1: pixels %2 to %3")
                                   .arg(deviceText_)
                                   .arg(spectrometer_->start_pixel.load())
                                   .arg(spectrometer_->end_pixel.load());
}

void AcquisitionSession::applySettings() {
    // The integration time is read back from the device, as after the connection dialog; the
    // start of a run then commits the tool bar's box, whose range clamps what the device holds.
    spectrometer_->flushInputBuffer();
    const std::optional<qint64> deviceItime = spectrometer_->getItime();
    // A time the device did not say is never guessed: the spectra would be labelled with it. The
    // search for a time sets one of its own.
    if (!deviceItime && !settings_.itime && !settings_.auto_itime)
        throw CommandFailure(QStringLiteral(
            "The device did not say its integration time: give one with --itime MS"));
    const double current = deviceItime ? static_cast<double>(*deviceItime) : 0.0;
    spectrometer_->current_itime.set(current);
    const double milliseconds = settings_.itime.value_or(std::clamp(
        current / 1000.0, SpectrometerDefaults::MIN_ITIME, SpectrometerDefaults::MAX_ITIME));
    if (toMicroseconds(milliseconds) != current) {
        // Spectra are labelled with the time the device holds: one it did not take ends the run
        // before it starts.
        if (const auto change = spectrometer_->setItime(toMicroseconds(milliseconds)); !change)
            throw CommandFailure(change.message);
    }

    spectrometer_->setTriggerMode(settings_.trigger);
    // A delay is stored only when it differs from the one in force, as the delay box commits it.
    if (settings_.delay && *settings_.delay != spectrometer_->delay_time)
        spectrometer_->setDelayTime(*settings_.delay);
    if (settings_.accumulation)
        spectrometer_->setAccumulationLookBack(*settings_.accumulation);
    if (settings_.averaging)
        spectrometer_->setAveragingLookBack(*settings_.averaging);

    const int pixels = spectrometer_->chunk_size - 2;
    const auto checkLength = [pixels](const QVector<double>& table, const QString& option,
                                      const std::optional<QString>& path) {
        if (!table.isEmpty() && table.size() != pixels)
            throw CommandFailure(
                QStringLiteral("%1 %2 holds %3 values, but the spectrometer has %4 pixels")
                    .arg(option, path.value_or(QString()))
                    .arg(table.size())
                    .arg(pixels));
    };
    checkLength(background_, QStringLiteral("--background"), settings_.background);
    checkLength(reference_, QStringLiteral("--reference"), settings_.reference);
    if (!background_.isEmpty())
        spectrometer_->setBackgroundData(background_);
    if (!reference_.isEmpty())
        spectrometer_->setReferenceData(reference_);
    spectrometer_->setMeasurementMode(settings_.type);
    // A type the processor cannot measure would read frames for ever without a spectrum.
    if (!spectrometer_->processor->canMeasure(settings_.type, pixels))
        throw CommandFailure(QStringLiteral("Cannot measure %1 with this spectrometer's %2 pixels")
                                 .arg(settings_.type)
                                 .arg(pixels));
    if (DeviceAccess::portLost(*spectrometer_))
        throw CommandFailure(lostMessage());
}

void AcquisitionSession::findItime() {
    AutoExposureRun search(*spectrometer_);
    search_ = &search;
    connect(&search, &AutoExposureRun::frameTaken, this,
            [](int frame, double itime_us, double peak) {
                qCInfo(lcCli).noquote()
                    << QStringLiteral("Auto integration time: frame %1 at %2, peak at %3 % of "
                                      "full scale")
                           .arg(frame)
                           .arg(AutoExposure::millisecondsText(itime_us))
                           .arg(AutoExposure::percentOfFullScale(peak));
            });
    connect(&search, &AutoExposureRun::finished, this, [this](const AutoExposureResult& result) {
        autoExposure_ = result;
        loop_.exit(0);
    });
    search.start(*settings_.auto_itime);
    loop_.exec();
    search_ = nullptr;
    if (finished_)
        return; // interrupted: the search's destructor stops it and puts the time back
    if (!autoExposure_ || !autoExposure_->timeSet()) {
        finish(1, autoExposure_ ? autoExposure_->message : QStringLiteral("Interrupted"));
        return;
    }
    const bool reached = autoExposure_->outcome == AutoExposure::Outcome::Reached;
    if (reached)
        qCInfo(lcCli).noquote() << autoExposure_->message;
    else
        qCWarning(lcCli).noquote() << autoExposure_->message;
    // Only finding the time: success is reaching the target.
    if (settings_.count == 0 && !reached)
        finish(1);
}

void AcquisitionSession::takeSpectrum(const QVector<double>& data) {
    if (finished_)
        return;
    try {
        const int number = written_ + 1;
        Spectrum spectrum(number - 1, QStringLiteral("Spectrum %1").arg(number), data,
                          *spectrometer_);
        spectrum.setComment(settings_.comment);
        const SpectrumFile::WriteOutcome outcome = SpectrumFile::write(spectrum, settings_.out);
        if (outcome.status == SpectrumFile::WriteOutcome::Status::AlreadyExists) {
            finish(1, QStringLiteral("Cannot write spectrum %1: %2 already exists")
                          .arg(number)
                          .arg(outcome.path));
            return;
        }
        if (!outcome.done()) {
            finish(
                1,
                QStringLiteral("Cannot write spectrum %1: %2").arg(number).arg(outcome.message()));
            return;
        }
        ++written_;
        Console::printResult(outcome.path);
        if (!addSeriesRow(spectrum))
            return;
        if (written_ >= settings_.count) {
            finish(0);
            return;
        }
        spectrometer_->continueRun(stop_flag_);
    } catch (const std::exception& error) {
        finish(1, QString::fromUtf8(error.what()));
    }
}

bool AcquisitionSession::addSeriesRow(const Spectrum& spectrum) {
    if (settings_.series_bands.isEmpty())
        return true;
    // Elapsed time counts from the first spectrum's row.
    double elapsed = 0.0;
    if (series_clock_.isValid())
        elapsed = double(series_clock_.nsecsElapsed()) / 1e9;
    else
        series_clock_.start();
    if (series_.append(
            elapsed, QDateTime::currentDateTime(),
            SeriesBand::evaluate(settings_.series_bands, spectrum.wavs(), spectrum.data())))
        return true;
    finish(1, QStringLiteral("Cannot write the series row of spectrum %1: %2")
                  .arg(written_)
                  .arg(series_.error()));
    return false;
}

void AcquisitionSession::traceback(const ErrorRecord& record) {
    if (!running_) {
        // Connection problems are logged by the spectrometer and, where they leave no device,
        // reported by connectDevice.
        connectionError_ = record;
        return;
    }
    // A frame task that failed starts no other: the run cannot go on.
    if (DeviceAccess::portLost(*spectrometer_)) {
        deviceLost();
        return;
    }
    finish(1, QStringLiteral("Acquisition failed after %1 of %2 spectra: %3: %4")
                  .arg(written_)
                  .arg(settings_.count)
                  .arg(record.kind, record.message));
}

QString AcquisitionSession::lostMessage() const {
    if (settings_.count == 0)
        return QStringLiteral("Device lost: %1 stopped answering").arg(deviceText_);
    return QStringLiteral("Device lost: %1 stopped answering; %2 of %3 spectra written")
        .arg(deviceText_)
        .arg(written_)
        .arg(settings_.count);
}

void AcquisitionSession::deviceLost() {
    finish(1, lostMessage());
}

void AcquisitionSession::checkPeak(int peak) {
    // The light-level warning, once for each stretch of saturated frames.
    const bool saturated = peak > SpectrometerDefaults::PEAK_THRESHOLD;
    if (saturated && !saturated_)
        qCWarning(lcCli).noquote() << QStringLiteral("Warning: Light intensity too high.");
    saturated_ = saturated;
}

void AcquisitionSession::interrupt() {
    finish(1, QStringLiteral("Interrupted"));
}

void AcquisitionSession::finish(int status, const QString& message) {
    if (finished_)
        return;
    finished_ = true;
    status_ = status;
    message_ = message;
    stop_flag_ = true;
    if (search_)
        search_->stop();
    if (spectrometer_) {
        try {
            spectrometer_->stopDataStream();
        } catch (const std::exception& error) {
            qCWarning(lcCli).noquote()
                << QStringLiteral("Stopping the run failed: %1").arg(error.what());
        }
    }
    loop_.exit(status);
}

void AcquisitionSession::shutDown() {
    if (!spectrometer_)
        return;
    stop_flag_ = true;
    try {
        spectrometer_->stopDataStream();
        spectrometer_->closeCOMPort();
    } catch (const std::exception& error) {
        qCWarning(lcCli).noquote()
            << QStringLiteral("Closing the device failed: %1").arg(error.what());
    }
    // Waits for the last frame task, which the closed port lets end at once.
    spectrometer_.reset();
}
