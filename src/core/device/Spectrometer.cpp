#include "Spectrometer.h"

#include "app/StackTrace.h"
#include "device/AutoExposure.h"
#include "device/DeviceExposure.h"
#include "device/ReadLimitRestorer.h"
#include "device/SpectrometerHost.h"
#include "device/Worker.h"
#include "protocol/DeviceAnswers.h"
#include "protocol/DeviceCommands.h"
#include "protocol/FrameDecoder.h"
#include "serial/PosixSerialPort.h"
#include "serial/SimulatedSerial.h"

#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

Q_LOGGING_CATEGORY(lcSpectrometer, "models.Spectrometer", QtInfoMsg)

namespace {

constexpr double PORT_LIMIT_SECONDS = 15.0;      // read and write limits of a newly opened port
constexpr double PIXEL_QUERY_LIMIT = 0.1;        // read limit while the pixel range is read
constexpr double TABLE_QUERY_LIMIT = 2.0;        // ... while wavelengths and sensitivities are read
constexpr double UNLIMITED_READ = 99999.0;       // External and Rolling modes wait for a trigger
constexpr double MIN_INTERNAL_LIMIT = 0.1;       // Internal mode: at least this ...
constexpr double INTERNAL_LIMIT_FACTOR = 1.1;    // ... or this times the integration time
constexpr double LONGEST_ITIME_SECONDS = 10.0;   // used while no integration time is known
constexpr double SINGLE_FRAME_MIN_LIMIT = 1.0;   // a single frame outside a run: at least this ...
constexpr double SINGLE_FRAME_EXTRA_LIMIT = 0.5; // ... or a run's limit and this much more
constexpr double PORT_CLOSE_WAIT = 2.0;          // for a task to end after its read was cancelled
constexpr double TASK_END_WAIT = 0.5;  // an exchange waits this long for a cancelled frame task
constexpr double CANCEL_REPEAT = 0.02; // ... cancelling its read again at this interval

const QString INTERNAL = QStringLiteral("Internal");
const QString EXTERNAL = QStringLiteral("External");
const QString ROLLING = QStringLiteral("Rolling");
const QString NO_RESPONSE = QStringLiteral("No response");

// Runs a function when the scope ends, however it ends.
template <typename Function> class ScopeExit {
public:
    explicit ScopeExit(Function function)
        : function_(std::move(function)) {}
    ~ScopeExit() { function_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    Function function_;
};

QByteArray encoded(const QString& name, const DeviceCommands::CommandValue& value = {}) {
    return DeviceCommands::command(name, value).value_or(QByteArray());
}

QVector<double> pixelNumbers(int count) {
    QVector<double> numbers(qMax(count, 0));
    for (int i = 0; i < numbers.size(); ++i)
        numbers[i] = i + 1;
    return numbers;
}

} // namespace

Spectrometer::Spectrometer(SpectrometerHost* host, QObject* parent)
    : QObject(parent)
    , processor(new Processor([this] { return sensitivities; }, this))
    , host_(host)
    , portFactory_(defaultPortFactory())
    , tasks_([this](bool continuous, quint64 generation) { launchTask(continuous, generation); })
    , exchange_(
          cmd_send_in_progress, [this](double seconds) { pause(seconds); },
          [this](const std::shared_ptr<Serial>& port) {
              // The frame task gives the port up first; its stopped read must not take
              // the answer, nor run under the exchange's read limit. The stop sequence
              // runs here, inside the exchange, so that its flush and stop byte can never
              // land in another caller's exchange.
              is_running = false;
              endFrameTask(port);
              stopSequence(port);
          }) {
    qRegisterMetaType<ErrorRecord>();
    qRegisterMetaType<QVector<double>>("QVector<double>");
    // Never emitted: frames reach the processor by direct calls.
    connect(this, &Spectrometer::update_processor_signal, processor,
            [this](const QVariant& value) { processor->addData(value.value<QVector<quint16>>()); });
}

Spectrometer::~Spectrometer() {
    tasks_.close();
    try {
        stopDataStream();
    } catch (const SerialError& error) {
        qCWarning(lcSpectrometer).noquote()
            << QStringLiteral("Stopping the stream on shutdown failed: %1")
                   .arg(QString::fromUtf8(error.what()));
    }
    // The task holds this object; it ends within the port's limits once its read is cancelled.
    while (!waitForTaskEnd(1.0)) {
        if (const auto port = serial.get()) {
            try {
                port->cancelRead();
            } catch (const SerialError&) {
                // The port is gone; the task's operations fail and it ends.
            }
        }
    }
}

Spectrometer::PortFactory Spectrometer::defaultPortFactory() {
    return [](const QString& port) -> std::unique_ptr<SerialPort> {
        if (port.toLower() == QLatin1String("simulated device"))
            return std::make_unique<SimulatedSerial>(port);
        return PosixSerialPort::open(port, PORT_LIMIT_SECONDS, PORT_LIMIT_SECONDS);
    };
}

void Spectrometer::setPortFactory(PortFactory factory) {
    portFactory_ = std::move(factory);
}

void Spectrometer::setSleeper(Sleeper sleeper) {
    sleeper_ = std::move(sleeper);
}

void Spectrometer::setClock(Clock clock) {
    clock_ = std::move(clock);
}

double Spectrometer::now() const {
    if (clock_)
        return clock_();
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void Spectrometer::resetFps() {
    start = now();
    scans = 0;
}

void Spectrometer::pause(double seconds) const {
    if (sleeper_)
        sleeper_(seconds);
    else
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool Spectrometer::hasOpenPort() const {
    const auto port = serial.get();
    return port && port->isOpen();
}

void Spectrometer::endExposure(Serial& port) {
    DeviceExposure::end(port, [this](double seconds) { pause(seconds); });
}

void Spectrometer::reportFailure(const QString& kind, const QString& message) {
    // While a connection reads the set-up its caller tells the user why it failed, once.
    if (settingUp_)
        return;
    showError(ErrorRecord{kind, message, StackTrace::capture(1)});
}

// --- connection and queries -------------------------------------------------------------------

std::shared_ptr<Serial> Spectrometer::openPort(const QString& portName) {
    std::unique_ptr<SerialPort> port = portFactory_ ? portFactory_(portName) : nullptr;
    if (!port)
        throw SerialError("No port could be opened at " + portName.toStdString());
    return std::make_shared<Serial>(std::move(port), [this](const SerialOsError& error) {
        qCWarning(lcSpectrometer).noquote()
            << QStringLiteral("Serial port failure: %1").arg(QString::fromUtf8(error.what()));
        is_running = false;
        emit serial_error_signal();
    });
}

Spectrometer::Connection Spectrometer::selectCOM(const std::optional<COMObject>& com) {
    if (!com)
        return {false, QStringLiteral("No device selected")};
    device_name = com->toString();
    if (!com->port) {
        qCCritical(lcSpectrometer).noquote()
            << QStringLiteral("No port given for %1").arg(device_name);
        return {false, QStringLiteral("No port given for %1").arg(device_name)};
    }
    const QString portName = *com->port;

    // A task still reading from the previous port ends before that port is replaced.
    if (taskActive()) {
        stopDataStream();
        if (const auto old = serial.get())
            old->cancelRead();
        waitForTaskEnd(PORT_CLOSE_WAIT);
    }

    std::shared_ptr<Serial> port;
    try {
        port = openPort(portName);
    } catch (const SerialWriteTimeout& error) {
        // Not shown here: the caller tells the user once (a reconnection tries several times).
        qCWarning(lcSpectrometer).noquote()
            << QStringLiteral("Timeout connecting to spectrometer at %1").arg(portName);
        return {false, QString::fromUtf8(error.what())};
    } catch (const SerialError& error) {
        qCWarning(lcSpectrometer).noquote()
            << QStringLiteral("Error connecting to spectrometer at %1").arg(portName);
        return {false, QString::fromUtf8(error.what())};
    }
    if (const auto old = serial.exchange(port); old && old->isOpen()) {
        try {
            old->close();
        } catch (const SerialError&) {
            // The old port is being replaced; a failure to close it changes nothing.
        }
    }
    COMPort = portName;

    is_running = false;
    if (!trigger_mode.get())
        trigger_mode.set(INTERNAL);
    if (!port->resetInputBuffer())
        return {false, QStringLiteral("The device at %1 stopped answering").arg(portName)};
    if (const auto itime = getItime())
        port->setTimeout(std::max(MIN_INTERNAL_LIMIT,
                                  INTERNAL_LIMIT_FACTOR * static_cast<double>(*itime) / 1e6));
    errors = 0;
    hangs = 0;
    cmd_send_in_progress = false;
    stopping_data_stream = false;

    // A connection that fails leaves no port open behind it, and says why to its caller, who
    // tells the user once: no error box of its own (a reconnection tries several times).
    settingUp_ = true;
    const ScopeExit setUpRead([this] { settingUp_ = false; });
    const auto refuse = [&](const QString& message) -> Connection {
        qCWarning(lcSpectrometer).noquote() << message;
        try {
            port->close();
        } catch (const SerialError&) {
            // Closing a port whose device is gone changes nothing.
        }
        return {false, message};
    };
    const auto fail = [&](const char* what) {
        return refuse(QString::fromLatin1(what).arg(portName));
    };
    try {
        // Frames cannot be read without the device's own pixel range: guessed, a device of
        // another length would give nothing but bad frames.
        if (!getScanLength())
            return refuse(
                QStringLiteral("The device at %1 did not say its pixel range").arg(portName));
    } catch (const SerialWriteTimeout&) {
        return fail("Timeout retrieving scan length of spectrometer at %1");
    }
    try {
        getWavelengths();
        // Pixel numbers in place of wavelengths the device did not say would label every
        // spectrum wrongly; a device without a calibration says so with zeros.
        if (!wavelengthsAnswered_)
            return refuse(
                QStringLiteral("The device at %1 did not say its wavelengths").arg(portName));
    } catch (const SerialWriteTimeout&) {
        return fail("Timeout retrieving wavelength range of spectrometer at %1");
    }
    try {
        getSensitivities();
    } catch (const SerialWriteTimeout&) {
        return fail("Timeout retrieving sensitivities of spectrometer at %1");
    }
    // The device went away while its set-up was read.
    if (port->lost())
        return refuse(QStringLiteral("The device at %1 stopped answering").arg(portName));
    return {true, QString()};
}

void Spectrometer::closeCOMPort() {
    const auto port = serial.get();
    if (!port || !port->isOpen())
        return;
    // Closing must succeed whatever state the device is in (it may be the one that vanished).
    try {
        if (is_running || taskActive()) {
            stopDataStream();
            // Closing anyway: a read still pending (Internal mode) need not run to its end.
            port->cancelRead();
            waitForTaskEnd(PORT_CLOSE_WAIT);
        }
    } catch (const SerialError& error) {
        qCWarning(lcSpectrometer).noquote()
            << QStringLiteral("Stopping the stream before closing the port failed: %1")
                   .arg(QString::fromUtf8(error.what()));
    }
    try {
        port->close();
    } catch (const SerialError& error) {
        qCWarning(lcSpectrometer).noquote()
            << QStringLiteral("Closing the port failed: %1").arg(QString::fromUtf8(error.what()));
    }
}

bool Spectrometer::resetCalibration() {
    if (!hasOpenPort())
        return false;
    if (is_running)
        stopDataStream();
    if (!sendCommand(encoded(QStringLiteral("resetwavcal"), 1)))
        return false;
    getScanLength();
    getWavelengths();
    return true;
}

std::optional<QString> Spectrometer::sendCommand(const QByteArray& cmd) {
    return exchangeCommand(cmd).line;
}

CommandExchange::Answer Spectrometer::exchangeCommand(const QByteArray& cmd) {
    requestStop();
    const auto port = serial.get();
    if (!port || !port->isOpen()) {
        qCWarning(lcSpectrometer).noquote()
            << QStringLiteral("cmd: %1 not sent: no device connected").arg(QString::fromUtf8(cmd));
        return {};
    }

    const CommandExchange::Answer exchanged = exchange_.answer(port, cmd);
    const std::optional<QString>& answer = exchanged.line;
    // Whoever set the integration time (the console as well as the program), the record follows
    // what the device says it holds.
    if (cmd.startsWith("<itime:") && (answer || hasOpenPort())) {
        current_itime.set(heldItime(answer));
        emit itime_recorded_signal();
    }
    return exchanged;
}

std::optional<double> Spectrometer::heldItime(const std::optional<QString>& answer) {
    // An answer "<itime:V>" says the time the device holds; anything else says nothing, and the
    // device is asked.
    const auto said = [](const std::optional<QString>& line) -> std::optional<double> {
        if (!line || !line->trimmed().startsWith(QLatin1String("<itime:")))
            return std::nullopt;
        const auto held = DeviceAnswers::parseItime(*line);
        return held ? std::optional<double>(double(*held)) : std::nullopt;
    };
    if (const auto held = said(answer))
        return held;
    return said(sendCommand(encoded(QStringLiteral("itime?"))));
}

void Spectrometer::endFrameTask(const std::shared_ptr<Serial>& port) {
    // An Internal-mode read runs to its end unless cancelled. Cancel it (again, should the task
    // be between two operations when a cancel comes) until the task has ended, within the bound.
    using SteadyClock = std::chrono::steady_clock;
    const auto deadline = SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                                   std::chrono::duration<double>(TASK_END_WAIT));
    while (taskActive()) {
        port->cancelRead();
        if (waitForTaskEnd(CANCEL_REPEAT))
            return;
        if (SteadyClock::now() >= deadline) {
            qCWarning(lcSpectrometer).noquote()
                << QStringLiteral("The frame task did not end within %1 s of its cancel")
                       .arg(TASK_END_WAIT);
            return;
        }
    }
}

Spectrometer::ItimeChange Spectrometer::setItime(double value, bool restart) {
    using Status = ItimeChange::Status;
    if (is_running)
        stopDataStream();
    const auto current = current_itime.get();
    ItimeChange change{Status::Set, current, QString()};
    if (!current || *current != value) {
        change = sendItime(value);
        if (!change)
            qCWarning(lcSpectrometer).noquote() << change.message;
    }
    if (restart && host_ && change.held)
        host_->startDataStream(true);
    return change;
}

Spectrometer::ItimeChange Spectrometer::sendItime(double value) {
    using Status = ItimeChange::Status;
    const auto milliseconds = &AutoExposure::millisecondsText;
    const auto before = current_itime.get();
    const auto answer = sendCommand(encoded(QStringLiteral("itime"), value));
    if (!answer && !hasOpenPort())
        return {Status::NotSent, before,
                QStringLiteral("The integration time was not sent: the device could not be "
                               "reached")};
    const auto held = current_itime.get();
    if (!held)
        return {Status::Unconfirmed, held,
                QStringLiteral("The device did not confirm the integration time of %1")
                    .arg(milliseconds(value))};
    // The device answers whole microseconds; the record keeps the value asked for.
    if (std::fabs(*held - value) <= 1.0) {
        current_itime.set(value);
        return {Status::Set, value, QString()};
    }
    return {Status::Kept, held,
            QStringLiteral("The device kept %1 (%2 was asked for)")
                .arg(milliseconds(*held), milliseconds(value))};
}

std::optional<qint64> Spectrometer::getItime() {
    const auto lastKnown = [this]() -> std::optional<qint64> {
        const auto current = current_itime.get();
        if (!current || !std::isfinite(*current) || std::fabs(*current) >= 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(*current);
    };
    const auto answer = sendCommand(encoded(QStringLiteral("itime?")));
    if (!answer || *answer == NO_RESPONSE)
        return lastKnown();
    const auto value = DeviceAnswers::parseItime(*answer);
    if (!value) {
        stopDataStream();
        return lastKnown();
    }
    return value;
}

SingleFrame Spectrometer::readSingleFrame(const std::atomic<bool>& stop) {
    requestStop();
    const auto port = serial.get();
    if (!port || !port->isOpen())
        return {SingleFrame::Status::NoPort, {}, 0};
    // Nobody waits on this frame to keep a run going: it gets more time than a run's frame, so
    // that a busy machine is not taken for a device that hangs.
    const double limit =
        std::max(SINGLE_FRAME_MIN_LIMIT, internalReadLimit() + SINGLE_FRAME_EXTRA_LIMIT);
    return exchange_.singleFrame(port, chunk_size, limit, stop);
}

void Spectrometer::setDelayTime(double value) {
    if (value >= 0.0) {
        delay_time = value;
        delay_committed = true;
        // Spectra with a pause between them are read one after the other, not ahead.
        if (value > 0.0)
            frames_ahead = 0;
    }
}

void Spectrometer::setSerialTimeout(double timeout) {
    if (const auto port = serial.get())
        port->setTimeout(timeout);
}

void Spectrometer::flushInputBuffer() {
    if (const auto port = serial.get())
        port->resetInputBuffer();
}

void Spectrometer::flushOutputBuffer() {
    if (const auto port = serial.get())
        port->resetOutputBuffer();
}

void Spectrometer::setBackgroundData(const QVector<double>& data) {
    processor->setBackgroundData(data);
}

void Spectrometer::setReferenceData(const QVector<double>& data) {
    processor->setReferenceData(data);
}

void Spectrometer::setAccumulationLookBack(int num) {
    processor->clear();
    processor->setAccLookback(num);
    accumulation_committed = true;
}

void Spectrometer::setAveragingLookBack(int num) {
    processor->clear();
    processor->setAvgLookback(num);
    averaging_committed = true;
}

void Spectrometer::setMeasurementMode(const QString& mode) {
    if (is_running && processor->measurement_mode() == mode)
        return;
    stopDataStream();
    processor->setMeasurementMode(mode);
    qCInfo(lcSpectrometer).noquote() << QStringLiteral("%1 selected").arg(mode);
}

void Spectrometer::setTriggerMode(const QString& mode) {
    if (is_running && trigger_mode.get() == mode)
        return;
    stopDataStream();
    trigger_mode.set(mode);
    qCInfo(lcSpectrometer).noquote() << QStringLiteral("%1 selected").arg(mode);
}

std::optional<int> Spectrometer::getScanLength() {
    if (is_running)
        stopDataStream();
    qCInfo(lcSpectrometer).noquote() << QStringLiteral("Getting scan length");
    const auto port = serial.get();
    if (!port)
        return std::nullopt;

    port->resetInputBuffer();
    const ReadLimitRestorer restorer(port);
    port->setTimeout(PIXEL_QUERY_LIMIT);

    const auto readPixel = [&](const QString& query) -> std::optional<int> {
        port->write(encoded(query));
        pause(0.05);
        const auto line = port->readLine();
        return line ? DeviceAnswers::parsePixel(*line) : std::nullopt;
    };
    const auto failed = [this](const QString& message) {
        qCCritical(lcSpectrometer).noquote() << message;
        reportFailure(QStringLiteral("DeviceAnswerError"), message);
        return std::nullopt;
    };

    const auto first = readPixel(QStringLiteral("startpixel?"));
    if (!first)
        return failed(QStringLiteral("Error retrieving start pixel"));
    const auto last = readPixel(QStringLiteral("endpixel?"));
    if (!last)
        return failed(QStringLiteral("Error retrieving end pixel"));

    // A garbled answer must not size the frames: the range has to hold between 1 and
    // MAX_PIXELS pixels, else the previous range stays in force.
    const qint64 pixels = static_cast<qint64>(*last) - *first + 1;
    if (pixels < 1 || pixels > MAX_PIXELS)
        return failed(QStringLiteral("Pixel range %1 to %2 refused: a frame holds 1 to %3 pixels")
                          .arg(*first)
                          .arg(*last)
                          .arg(MAX_PIXELS));

    start_pixel = *first;
    end_pixel = *last;
    chunk_size = static_cast<int>(pixels) + 2;
    return chunk_size.load();
}

QVector<double> Spectrometer::getWavelengths() {
    if (is_running)
        stopDataStream();
    // readWavelengths falls back to pixel numbers, so its answer always has the right length.
    while (!validateWavelengths(readWavelengths())) {
    }
    return wavelengths;
}

QVector<double> Spectrometer::readWavelengths() {
    qCInfo(lcSpectrometer).noquote() << QStringLiteral("Getting wavelength range");
    const int expected = chunk_size - 2;
    std::optional<QVector<double>> values;
    if (const auto port = serial.get()) {
        const ReadLimitRestorer restorer(port);
        port->setTimeout(TABLE_QUERY_LIMIT);
        port->resetInputBuffer();
        port->write(encoded(QStringLiteral("wavs?")));
        pause(0.1);
        const auto line = port->readLine();
        if (line)
            values = DeviceAnswers::parseWavelengths(*line, expected);
    }
    wavelengthsAnswered_ = values && values->size() == expected;
    if (!values) {
        const QString message = QStringLiteral("Error retrieving wavelength");
        qCCritical(lcSpectrometer).noquote() << message;
        reportFailure(QStringLiteral("DeviceAnswerError"), message);
        values = QVector<double>();
    }

    if (values->size() == expected) {
        double sum = 0.0;
        for (const double value : *values)
            sum += value;
        // No calibration in the device: number the pixels.
        wavelengths = sum == 0.0 ? pixelNumbers(expected) : *values;
    } else {
        qCCritical(lcSpectrometer).noquote() << QStringLiteral("Wavelength array incorrect length");
        wavelengths = pixelNumbers(expected);
    }
    return wavelengths;
}

bool Spectrometer::validateWavelengths(const QVector<double>& values) const {
    return values.size() == chunk_size - 2;
}

QVector<double> Spectrometer::getSensitivities() {
    qCInfo(lcSpectrometer).noquote() << QStringLiteral("Getting sensitivities");
    const int pixels = chunk_size - 2;
    const auto port = serial.get();
    if (!port) {
        sensitivities = QVector<double>(pixels, 1.0);
        return sensitivities;
    }

    QVector<double> table;
    table.reserve(LAST_SENSITIVITY_NM - FIRST_SENSITIVITY_NM + 1);
    {
        const ReadLimitRestorer restorer(port);
        port->setTimeout(TABLE_QUERY_LIMIT);
        port->resetInputBuffer();
        for (int nm = FIRST_SENSITIVITY_NM; nm <= LAST_SENSITIVITY_NM; ++nm) {
            port->write(encoded(QStringLiteral("corr@%1?").arg(nm)));
            const auto line = port->readLine();
            const auto value = line ? DeviceAnswers::parseSensitivity(*line) : std::nullopt;
            if (!value) {
                qCWarning(lcSpectrometer).noquote()
                    << QStringLiteral("Error retrieving Sensitivity for %1 nm").arg(nm);
                sensitivities = QVector<double>(pixels, 1.0);
                return sensitivities;
            }
            table.append(*value);
            updateProgressbar();
        }
    }
    sensitivities = interpolateSensitivities(table);
    return sensitivities;
}

QVector<double> Spectrometer::interpolateSensitivities(const QVector<double>& table) const {
    constexpr int points = LAST_SENSITIVITY_NM - FIRST_SENSITIVITY_NM + 1;
    QVector<double> factors(wavelengths.size(), 1.0);
    if (table.size() != points) {
        qCCritical(lcSpectrometer).noquote()
            << QStringLiteral("A sensitivity table of %1 values instead of %2 is not used")
                   .arg(table.size())
                   .arg(points);
        return factors;
    }
    for (int i = 0; i < wavelengths.size(); ++i) {
        const double wavelength = wavelengths[i];
        if (!std::isfinite(wavelength))
            continue; // no position on the table: no correction
        const double x =
            std::clamp(wavelength, double(FIRST_SENSITIVITY_NM), double(LAST_SENSITIVITY_NM)) -
            FIRST_SENSITIVITY_NM;
        const int j = static_cast<int>(std::floor(x));
        if (j >= points - 1) {
            factors[i] = table[points - 1];
            continue;
        }
        factors[i] = table[j] + (x - j) * (table[j + 1] - table[j]);
    }
    return factors;
}

void Spectrometer::updateProgressbar() {
    emit update_progressbar_signal();
}

ExperimentConfiguration Spectrometer::getExperimentConfiguration() const {
    const auto itime = current_itime.get();
    const auto mode = trigger_mode.get();
    const auto count = [](int value, bool committed) {
        return committed ? QVariant(double(value)) : QVariant(value);
    };
    return {
        {QStringLiteral("Integration Time (ms)"), itime ? QVariant(*itime / 1000.0) : QVariant()},
        {QStringLiteral("Accumulation Number"),
         count(processor->acc_lookback(), accumulation_committed)},
        {QStringLiteral("Averaging Number"), count(processor->avg_lookback(), averaging_committed)},
        {QStringLiteral("Delay Time"), delay_committed ? QVariant(delay_time) : QVariant(0)},
        {QStringLiteral("Trigger Mode"), mode ? QVariant(*mode) : QVariant()},
        {QStringLiteral("Measurement Type"), processor->measurement_mode()},
    };
}

void Spectrometer::showError(const ErrorRecord& record) {
    emit traceback_signal(record);
}

// --- acquisition ------------------------------------------------------------------------------

bool Spectrometer::taskActive() const {
    return tasks_.active();
}

bool Spectrometer::waitForIdle(double seconds) {
    return waitForTaskEnd(seconds);
}

bool Spectrometer::waitForTaskEnd(double seconds) {
    return tasks_.waitForEnd(seconds);
}

void Spectrometer::startDataStream(bool continuous) {
    // Chosen before the first task; every later one is launched on the same pool.
    if (!pool_)
        pool_ = host_ && host_->threadpool() ? host_->threadpool() : QThreadPool::globalInstance();
    tasks_.start(continuous);
}

void Spectrometer::handOver() {
    tasks_.handOver(is_continuous.load());
}

void Spectrometer::launchTask(bool continuous, quint64 generation) {
    is_continuous = continuous;
    auto* worker = new Worker([this](const Emitter& result_signal, const Emitter& progress_signal) {
        createData(result_signal, progress_signal);
    });
    WorkerSignals* const out = worker->worker_signals();
    connect(out, &WorkerSignals::finished, this, &Spectrometer::threadComplete,
            Qt::QueuedConnection);
    // Every frame carries the run it was read for: one read before a stop never enters a later
    // run, however late it arrives.
    connect(
        out, &WorkerSignals::result, this,
        [this, generation](const QVariant& data) {
            if (generation != tasks_.generation()) {
                qCInfo(lcSpectrometer).noquote()
                    << QStringLiteral("A frame of an ended run was dropped");
                return;
            }
            notifyGui(data);
        },
        Qt::QueuedConnection);
    connect(out, &WorkerSignals::error, this, &Spectrometer::showError, Qt::QueuedConnection);
    pool_->start(worker);
}

void Spectrometer::finishTask(bool failed) {
    tasks_.finish(failed);
}

void Spectrometer::requestStop() {
    stop_clicked = true;
    frames_ahead = 0;
    failed_in_a_row = 0;
    tasks_.newGeneration();
}

void Spectrometer::stopDataStream() {
    requestStop();
    stop();
}

void Spectrometer::stop() {
    const auto port = serial.get();
    if (!port)
        return;
    // An exchange under way ran the stop sequence itself and owns the port until it ends: a
    // flush now would take its answer.
    if (cmd_send_in_progress) {
        processor->clear();
        is_running = false;
        return;
    }
    stopSequence(port);
}

void Spectrometer::stopSequence(const std::shared_ptr<Serial>& port) {
    if (stopping_data_stream.exchange(true))
        return;
    const ScopeExit done([this] { stopping_data_stream = false; });
    processor->clear();
    is_running = false;
    // A closed port has nothing to stop.
    if (!port->isOpen())
        return;
    // The exposure under way is ended in every trigger mode: an Internal-mode frame left to come
    // would arrive later in whatever reads next (a spectrum of other settings, an answer taken
    // for garbage, a probe that finds no device). Then what the device sent so far is dropped.
    endExposure(*port);
}

void Spectrometer::createData(const Emitter& result_signal, const Emitter& /*progress_signal*/) {
    bool failed = true;
    ReadOutcome outcome = ReadOutcome::Stopped;
    const ScopeExit end([&] {
        // A task that failed must not leave the run looking busy.
        if (failed && outcome != ReadOutcome::HandedOver)
            is_running = false;
        finishTask(failed);
    });
    data_received = false;
    setupDataRead();
    is_running = true;
    outcome = triggerRead(result_signal);
    countFrame();
    if (outcome != ReadOutcome::HandedOver)
        is_running = false;
    failed = false;
}

double Spectrometer::internalReadLimit() const {
    const auto itime = current_itime.get();
    const double seconds = itime && std::isfinite(*itime) ? *itime / 1e6 : LONGEST_ITIME_SECONDS;
    return std::max(MIN_INTERNAL_LIMIT, INTERNAL_LIMIT_FACTOR * seconds);
}

void Spectrometer::setupDataRead() {
    const auto port = serial.get();
    if (!port)
        throw SerialError("No device connected");
    port->resetInputBuffer();
    const auto mode = trigger_mode.get();
    if (mode == INTERNAL) {
        port->setTimeout(internalReadLimit());
        start_command_.set(encoded(QStringLiteral("read"), 1));
    } else if (mode == EXTERNAL) {
        port->setTimeout(UNLIMITED_READ);
        start_command_.set(encoded(QStringLiteral("ext"), 1));
    } else if (mode == ROLLING) {
        port->setTimeout(UNLIMITED_READ);
        start_command_.set(encoded(QStringLiteral("roll"), 0));
    } else {
        qCCritical(lcSpectrometer).noquote()
            << QStringLiteral("Invalid mode: %1").arg(mode.value_or(QStringLiteral("None")));
    }
}

Spectrometer::ReadOutcome Spectrometer::triggerRead(const Emitter& result_signal) {
    const auto port = serial.get();
    // A port already lost (its read preparation met the failure) has been reported.
    if (!port || port->lost())
        return ReadOutcome::Stopped;
    if (!stop_clicked) {
        const QByteArray command = start_command_.get();
        if (!command.isEmpty())
            port->write(command);
    }

    // Wait on the port itself for the first part of a frame, the stop flag or the read limit. A
    // frame shorter than the usual threshold is waited for whole.
    const int words = chunk_size;
    const qint64 threshold = std::min<qint64>(READ_THRESHOLD_BYTES, 2 * static_cast<qint64>(words));
    const auto waited = port->waitForBytes(threshold, port->timeout(), &stop_clicked);
    if (!waited) {
        // The port failed and the wrapper has reported the loss (serial_error_signal, which
        // device supervision takes up): an error box on top would only say it again.
        if (port->lost())
            return ReadOutcome::Stopped;
        throw SerialError("The serial port failed while waiting for a frame");
    }
    switch (*waited) {
    case SerialPort::WaitResult::Ready:
        break;
    case SerialPort::WaitResult::TimedOut:
        if (stop_clicked)
            return ReadOutcome::Stopped;
        handleHang();
        return ReadOutcome::HandedOver;
    case SerialPort::WaitResult::Stopped:
    case SerialPort::WaitResult::Cancelled:
        return ReadOutcome::Stopped;
    }
    if (stop_clicked)
        return ReadOutcome::Stopped;

    const QByteArray bytes = port->read(2 * static_cast<qint64>(words)).value_or(QByteArray());
    if (!is_running)
        return ReadOutcome::Dropped; // a stop came during the read

    QVector<quint16> counts;
    const FrameDecoder::Result frame = FrameDecoder::decode(bytes, words, counts);
    if (!frame.good()) {
        qCWarning(lcSpectrometer).noquote() << FrameDecoder::describe(frame, words);
        // At the limit the stop flag is set first: the recovery then starts no further frame.
        giveUpAfterFailedFrame(
            QStringLiteral("the last one was bad (%1)").arg(FrameDecoder::fault(frame, words)));
        errorRecovery(bytes);
        return ReadOutcome::Bad;
    }
    failed_in_a_row = 0;
    emit check_peak_signal(frame.peak);
    // Within the reserve the next frame is read at once, whatever the user-interface thread is
    // doing; the frame is handed on first.
    bool ahead = false;
    for (int left = frames_ahead.load(); left > 0 && is_continuous && !stop_clicked;) {
        if (frames_ahead.compare_exchange_weak(left, left - 1)) {
            ahead = true;
            break;
        }
    }
    result_signal(QVariant::fromValue(counts));
    if (!ahead)
        return ReadOutcome::Good;
    handOver();
    return ReadOutcome::HandedOver;
}

void Spectrometer::handleHang() {
    qCWarning(lcSpectrometer).noquote() << QStringLiteral("Hang");
    emit hang_signal(++hangs);
    const auto port = serial.get();
    if (port)
        endExposure(*port);
    qCInfo(lcSpectrometer).noquote() << QStringLiteral("Read cancelled");
    qCInfo(lcSpectrometer).noquote() << QStringLiteral("Stop command written");
    is_running = false;
    if (giveUpAfterFailedFrame(
            QStringLiteral("the last one did not come within %1 s")
                .arg(port ? QString::number(port->timeout(), 'g', 3) : QStringLiteral("?"))))
        return;
    // The new task starts once this one has ended.
    handOver();
}

bool Spectrometer::giveUpAfterFailedFrame(const QString& what) {
    if (++failed_in_a_row < MAX_FAILED_FRAMES)
        return false;
    requestStop();
    const QString reason = QStringLiteral("No good frame from the device in %1 tries: %2")
                               .arg(MAX_FAILED_FRAMES)
                               .arg(what);
    qCWarning(lcSpectrometer).noquote() << reason;
    emit no_good_frame_signal(reason);
    return true;
}

void Spectrometer::errorRecovery(const QByteArray& data) {
    Q_UNUSED(data)
    const int count = ++errors;
    qCCritical(lcSpectrometer).noquote() << QStringLiteral("Error #%1").arg(count);
    data_received = false;
    emit bad_frame_signal(count);

    try {
        stop();
    } catch (const SerialError&) {
        is_running = false;
        emit serial_error_signal();
        return;
    }
    try {
        setupDataRead();
    } catch (const SerialError&) {
        is_running = false;
        emit serial_error_signal();
        return;
    }
    is_running = true;
    // The run goes on by itself (the stop sequence above leaves stop_clicked alone): a new task
    // reads the next frame once this one has ended, unless the user stops first.
    if (!stop_clicked)
        handOver();
}

void Spectrometer::countFrame() {
    const double t = now();
    if (t - start > 1.0) {
        if (host_ && host_->fpsEnabled())
            emit update_fps_signal(scans);
        scans = 0;
        start = t;
    } else {
        ++scans;
    }
}

void Spectrometer::notifyGui(const QVariant& data) {
    // A frame read before a stop belongs to no run: adding it would start the next run's
    // spectrum with a stale frame.
    if (stop_clicked)
        return;
    const auto spectrum = processor->addData(data.value<QVector<quint16>>());
    data_received = spectrum.has_value();
    if (!spectrum) {
        if (const auto why = processor->lastRefusal()) {
            // Every further spectrum would be refused the same way: the run ends here.
            stopDataStream();
            emit run_refused_signal(*why);
            return;
        }
    }
    // A continuous run without a delay wants the next frame (unless its owner ends the run
    // here): it is asked for now, and read while this one is processed and drawn.
    read_ahead = is_continuous && delay_time <= 0.0 && host_ && host_->goesOn(spectrum.has_value());
    const ScopeExit handed_on([this] { read_ahead = false; });
    frames_ahead = read_ahead ? std::max(0, host_->framesAhead()) : 0;
    if (read_ahead)
        startDataStream(true);
    if (spectrum)
        emit update_ws_signal(*spectrum);
    else if (host_)
        host_->continuation();
    if (spectrum && !is_continuous)
        emit single_shot_stop_signal(false);
    emit autosave_signal();
}

void Spectrometer::threadComplete() {}

void Spectrometer::continueRun(bool stop_flag) {
    if (stop_flag || read_ahead)
        return;
    // No wait for the task that delivered the frame: a start asked for while it is still alive
    // is launched as it ends.
    if (!data_received) {
        startDataStream(is_continuous);
        return;
    }
    if (!is_continuous)
        return;
    const double milliseconds =
        std::min(std::floor(delay_time * 1000.0), double(std::numeric_limits<int>::max()));
    const quint64 generation = tasks_.generation();
    // A stop during the delay (and a new run started after it) cancels this timer's start.
    QTimer::singleShot(static_cast<int>(milliseconds), this, [this, generation] {
        if (generation == tasks_.generation() && !stop_clicked)
            startDataStream(is_continuous);
    });
}
