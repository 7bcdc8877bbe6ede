#pragma once

#include "app/ErrorRecord.h"
#include "device/CommandExchange.h"
#include "device/ExperimentConfiguration.h"
#include "device/FrameTasks.h"
#include "device/GuardedValue.h"
#include "device/Processor.h"
#include "device/Serial.h"
#include "device/SingleFrame.h"
#include "serial/COMObject.h"
#include "serial/SerialPort.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QObject>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QThreadPool;
class SpectrometerHost;

Q_DECLARE_LOGGING_CATEGORY(lcSpectrometer)

// The one object through which the program talks to the spectrometer: it opens the port, reads
// the device's pixel range, wavelengths and sensitivities, exchanges commands, and streams frames
// with one pooled task per frame, whose counts the Processor turns into spectra.
//
// Threads. The object lives in the user-interface thread, where its operations are called; the
// frame task runs in a pool thread and shares the atomic flags below, `trigger_mode`,
// `current_itime` and the port (held by shared pointer, so that replacing it never pulls it from
// under a task). sendCommand and stopDataStream may also be called from pool threads.
//
// One frame task at a time, and no waiting on the user-interface thread for it: a start asked
// for while a task is still alive (the stopped task of the previous run finishing its read, or a
// task handing over after a hang or a bad frame) is kept and launched by that task as it ends,
// unless a stop comes first. The only waits for a task are bounded: sendCommand cancels a
// stopped read and waits at most 0.5 s for its task to end; closeCOMPort and selectCOM cancel
// the pending read and wait at most 2 s; the destructor cancels the read once a second until the
// task has ended (the port's operations return on a cancel, writes within the write limit).
//
// Run order per frame: startDataStream -> createData (pool) -> notifyGui (UI thread) -> the
// host's continuation, or update_ws_signal whose receiver continues -> continueRun -> next
// startDataStream, at once within a spectrum or after `delay_time` between spectra.
//
// A continuous run without a delay reads ahead: notifyGui asks for the next frame before it
// hands the frame on, so the device reads while the receivers process and draw; the
// continuation that follows that frame then has nothing left to start. Beyond that frame the
// frame task goes on by itself for up to the host's framesAhead() frames, a reserve that every
// frame handed on renews and a stop or a delay takes away: frames wait for a busy
// user-interface thread instead of the device waiting for it.
class Spectrometer : public QObject {
    Q_OBJECT

public:
    // Opens a port by name; throws SerialWriteTimeout or SerialError when it cannot.
    using PortFactory = std::function<std::unique_ptr<SerialPort>(const QString& port)>;
    // Pauses the calling thread; every pause of the device link goes through it.
    using Sleeper = std::function<void(double seconds)>;
    // A monotonic clock in seconds (frames-per-second window).
    using Clock = std::function<double()>;
    using Emitter = std::function<void(const QVariant&)>;

    // What became of one frame read.
    enum class ReadOutcome { Good, Bad, Stopped, Dropped, HandedOver };

    // One frame taken outside a run (readSingleFrame).
    using SingleFrame = ::SingleFrame;

    static constexpr int READ_THRESHOLD_BYTES = 3204;
    static constexpr int FIRST_SENSITIVITY_NM = 320;
    static constexpr int LAST_SENSITIVITY_NM = 1050;
    // Pixel ranges beyond this are refused as a garbled answer.
    static constexpr int MAX_PIXELS = 65536;
    // Frames in a row that are bad or never come before a run is given up.
    static constexpr int MAX_FAILED_FRAMES = 5;

    // `host` may be null: frame tasks then run on the global pool, no frames-per-second figures
    // are given and no continuation follows a frame.
    explicit Spectrometer(SpectrometerHost* host, QObject* parent = nullptr);
    ~Spectrometer() override;

    // The default factory opens a PosixSerialPort with 15 s read and write limits, or a
    // SimulatedSerial for the port name "simulated device" in any case.
    static PortFactory defaultPortFactory();
    void setPortFactory(PortFactory factory);
    void setSleeper(Sleeper sleeper);
    void setClock(Clock clock);
    // Seconds on the monotonic clock; `start` is measured on it.
    double now() const;
    // start = now, scans = 0: what the user's start of a run does.
    void resetFps();

    // What became of a connection: `opened` when the port is open and its pixel range and
    // wavelengths were read (a failed sensitivity query falls back to factors of 1 and still
    // counts), else why not, the port closed again.
    struct Connection {
        bool opened = false;
        QString error;
    };

    // --- connection and queries ---------------------------------------------------------------
    // Opens the port and reads the device's set-up. A port that cannot be opened is logged and
    // its reason returned, not shown: the caller tells the user once.
    Connection selectCOM(const std::optional<COMObject>& com);
    void closeCOMPort();
    // False when the reset command did not go out (no open port, a failed exchange).
    bool resetCalibration();
    // The answer line (with its line ending), "No response" for an empty line, no value without
    // an open port, on a port failure or a non-ASCII answer. Throws SerialWriteTimeout. A set of
    // the integration time records what the device answers it holds (see setItime).
    //
    // Stops the stream first. Inside the exchange (one at a time) a frame task still alive has
    // its read cancelled and is waited for at most 0.5 s, then the stop sequence runs and the
    // 0.1 s answer limit is set: never while a frame task holds the port.
    std::optional<QString> sendCommand(const QByteArray& cmd);
    // As sendCommand, also saying how many bytes came of an answer that was not ASCII.
    CommandExchange::Answer exchangeCommand(const QByteArray& cmd);
    // What became of a change of the integration time. True only when the device holds the
    // time asked for.
    struct ItimeChange {
        enum class Status {
            Set,         // the device confirmed the time asked for (or held it already)
            Kept,        // the device holds another time (it clamped or ignored the set)
            Unconfirmed, // the command went out, but no answer said what the device holds
            NotSent,     // no open port, or the exchange failed
        };
        Status status = Status::NotSent;
        // Microseconds the device holds as far as known: current_itime after the change.
        std::optional<double> held;
        // One line for the user; empty when the time was set.
        QString message;
        explicit operator bool() const { return status == Status::Set; }
    };

    // `value` in microseconds; `restart` asks the host to start a continuous run afterwards
    // (when the device holds a known time). The device's answer to the set is compared with
    // the value: current_itime follows what the device holds, not what was asked. An answer
    // that does not say it is followed by the query; when that is not answered either the time
    // is unknown (no value). Nothing changes when the command could not be sent.
    ItimeChange setItime(double value, bool restart = false);
    // Microseconds as read from the device, or the last known value (no value when none).
    std::optional<qint64> getItime();
    // Takes one frame with "<read:1>" at the current integration time, whatever the trigger mode,
    // for a caller that wants raw counts rather than spectra: the processor is not involved and
    // no signal is emitted. A running acquisition is stopped first. The frame is taken as one
    // command exchange, so no other exchange or frame task uses the port meanwhile. The wait ends
    // early when `stop` becomes true, and an exposure not finished is ended with the stop byte.
    // Any thread.
    SingleFrame readSingleFrame(const std::atomic<bool>& stop);
    void setDelayTime(double value);
    void setSerialTimeout(double timeout);
    void flushInputBuffer();
    void flushOutputBuffer();
    void setBackgroundData(const QVector<double>& data);
    void setReferenceData(const QVector<double>& data);
    void setAccumulationLookBack(int num);
    void setAveragingLookBack(int num);
    void setMeasurementMode(const QString& mode);
    void setTriggerMode(const QString& mode);
    // chunk_size, or no value when the range could not be read or was refused.
    std::optional<int> getScanLength();
    QVector<double> getWavelengths();
    QVector<double> readWavelengths();
    bool validateWavelengths(const QVector<double>& wavelengths) const;
    QVector<double> getSensitivities();
    // One factor per pixel from the table of factors at 320, 321, ..., 1050 nm, each pixel's
    // wavelength clipped to that range.
    QVector<double> interpolateSensitivities(const QVector<double>& table) const;
    void updateProgressbar();
    ExperimentConfiguration getExperimentConfiguration() const;
    // Sends the record on as traceback_signal.
    void showError(const ErrorRecord& record);

    // --- acquisition --------------------------------------------------------------------------
    void startDataStream(bool continuous);
    // Requests a stop (stop_clicked), cancels a start not yet launched, ends the run (frames
    // read for it are dropped on arrival) and runs the stop sequence.
    void stopDataStream();
    // The stop sequence alone; leaves stop_clicked as it is. While an exchange is under way only
    // the flags and partial sums are cleared: the exchange stops the device itself.
    void stop();
    // The frame task's function; ignores progress_signal.
    void createData(const Emitter& result_signal, const Emitter& progress_signal);
    void setupDataRead();
    ReadOutcome triggerRead(const Emitter& result_signal);
    void handleHang();
    void errorRecovery(const QByteArray& data);
    // The task's result, on the user-interface thread.
    void notifyGui(const QVariant& data);
    void threadComplete();
    // The step after a frame (the plot's plotAdded, a headless host's continuation): unless
    // `stop_flag` is set, the next frame at once within a spectrum, after delay_time in a
    // continuous run, nothing after the spectrum of a single shot. Call on the object's thread.
    void continueRun(bool stop_flag);
    // Waits up to `seconds` until no frame task is alive; true when none is.
    bool waitForIdle(double seconds);
    bool taskActive() const;
    bool hasOpenPort() const;
    // The pixels the device reads: its pixel range, both ends included.
    int pixelCount() const { return end_pixel.load() - start_pixel.load() + 1; }

    // --- fields -------------------------------------------------------------------------------
    std::optional<QString> COMPort;
    GuardedValue<std::shared_ptr<Serial>> serial;
    QString device_name;
    std::atomic<int> start_pixel{0};
    std::atomic<int> end_pixel{3693};
    std::atomic<int> chunk_size{3696};
    QVector<double> wavelengths;
    QVector<double> sensitivities;
    GuardedValue<std::optional<double>> current_itime;
    GuardedValue<std::optional<QString>> trigger_mode;
    double delay_time = 0.0;
    // Whether the accumulation, averaging and delay were ever committed: until then the
    // configuration record gives their start values as whole numbers (1, 1, 0), afterwards as
    // reals (3.0), as spectrum files have always recorded them.
    std::atomic<bool> accumulation_committed{false};
    std::atomic<bool> averaging_committed{false};
    std::atomic<bool> delay_committed{false};
    std::atomic<bool> is_running{false};
    std::atomic<bool> is_continuous{false};
    std::atomic<bool> stop_clicked{false};
    std::atomic<bool> cmd_send_in_progress{false};
    std::atomic<bool> stopping_data_stream{false};
    // Whether the last frame completed a spectrum (the spectrum is processor->current_data()).
    std::atomic<bool> data_received{false};
    // While notifyGui hands on a frame whose successor it has already asked for: the
    // continuation of that frame starts nothing.
    bool read_ahead = false;
    // Frames the frame task may still read on its own, beyond the one asked for.
    std::atomic<int> frames_ahead{0};
    std::atomic<int> errors{0};
    // Frames that did not come within the read limit, since connection.
    std::atomic<int> hangs{0};
    // Frames of the current run that failed (bad, or never came) since its last good one.
    std::atomic<int> failed_in_a_row{0};
    std::atomic<double> start{0.0};
    std::atomic<int> scans{0};
    Processor* const processor;

signals:
    void update_ws_signal(const QVector<double>& spectrum);
    void update_progressbar_signal();
    void update_processor_signal(const QVariant& value);
    void serial_error_signal();
    void single_shot_stop_signal(bool is_running);
    void update_fps_signal(int fps);
    void autosave_signal();
    void check_peak_signal(int peak);
    void traceback_signal(const ErrorRecord& record);
    // A bad frame was met; `errors` is the count since connection. The run goes on by itself.
    void bad_frame_signal(int errors);
    // A frame did not come within the read limit; `hangs` is the count since connection. The
    // run goes on by itself.
    void hang_signal(int hangs);
    // The processor refused a completed spectrum (a background, reference or sensitivity table
    // of another length than the frame); the run has been stopped. `reason` names the lengths.
    void run_refused_signal(const QString& reason);
    // MAX_FAILED_FRAMES frames in a row were bad or never came: the run has been ended. `reason`
    // is one line that says what the last try met.
    void no_good_frame_signal(const QString& reason);
    // An integration-time command was exchanged (by the program or the console): current_itime
    // holds what the device said it holds, no value when it did not say.
    void itime_recorded_signal();

private:
    std::shared_ptr<Serial> openPort(const QString& portName);
    // Sends the time; sendCommand records what the device holds.
    ItimeChange sendItime(double value);
    // The time an answer to a set of the integration time says the device holds, or, when it
    // says none, the answer to the query; no value when neither says.
    std::optional<double> heldItime(const std::optional<QString>& answer);
    void pause(double seconds) const;
    // stop_clicked, a new run generation, no kept start.
    void requestStop();
    void stopSequence(const std::shared_ptr<Serial>& port);
    // Ends the exposure under way on the port (DeviceExposure's rule, with this link's pause).
    void endExposure(Serial& port);
    // Cancels the frame task's pending read until the task has ended, at most 0.5 s.
    void endFrameTask(const std::shared_ptr<Serial>& port);
    void launchTask(bool continuous, quint64 generation);
    // Keeps a start for the running task's own run, launched as the task ends (hang, bad frame).
    void handOver();
    // Marks the task ended, or launches the start kept for it; `failed`: the task ended with an
    // error, after which no kept start is launched.
    void finishTask(bool failed);
    bool waitForTaskEnd(double seconds);
    void reportFailure(const QString& kind, const QString& message);
    // Counts a failed frame; at MAX_FAILED_FRAMES in a row ends the run (the stop flag, no kept
    // start), emits no_good_frame_signal and returns true.
    bool giveUpAfterFailedFrame(const QString& what);
    void countFrame();
    double internalReadLimit() const;

    SpectrometerHost* const host_;
    PortFactory portFactory_;
    Sleeper sleeper_;
    Clock clock_;
    GuardedValue<QByteArray> start_command_;
    QThreadPool* pool_ = nullptr;

    // One frame task at a time, the start kept while one is alive, the run generations.
    FrameTasks tasks_;
    // Commands and single frames, one at a time, each ending the run's exposure first.
    CommandExchange exchange_;
    // A connection is reading the device's set-up: failures are its caller's to tell.
    std::atomic<bool> settingUp_{false};
    // Whether the last wavelength query got a whole answer.
    std::atomic<bool> wavelengthsAnswered_{false};
};
