#pragma once

#include "serial/SerialPort.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <random>

// A spectrometer without hardware: answers the device's text protocol from fields of its own
// and, after a start command ("<read:1>", "<ext:1>", "<roll:0>"), simulates an exposure of the
// integration time and then holds one frame of synthetic counts (a Gaussian curve or a
// fluorescent lamp, both with normal noise) for the acquisition loop to read: head word 65534,
// one count per pixel, tail word 65535, 16-bit little-endian words.
//
// The exposure is carried out by whoever reads: waitForBytes(), read() and inWaiting() turn it
// into a frame once its time has passed, waiting no longer than their time limit; cancelRead()
// or the stop command "x" end it at once (no frame) and make pending reads return. The read that
// collects a fresh frame pauses 0.1 s (the read-out time, at most the read time limit), which
// keeps a simulated run near ten frames a second. The pause comes after the frame is reported
// waiting, so that the wait for a frame ends within the acquisition loop's time limit (the larger
// of 0.1 s and 1.1 × the integration time) instead of always running into a hang.
//
// Settings written take effect when they are written; reading a line answers the last command
// written. Thread-safe: commands may be written on one thread while another waits for a frame.
class SimulatedSerial : public SerialPort {
public:
    static constexpr const char* FLUORESCENT_LIGHT = "Fluorescent Light";
    static constexpr const char* GAUSSIAN = "Gaussian";

    // The device's fields.
    struct State {
        bool is_open = true;
        QString port;
        QString name = QStringLiteral("Simulated Device");
        std::optional<double> timeout;        // read time limit, seconds; no value: no limit
        std::optional<QString> last_command;  // name of the last command written
        std::optional<QString> command_value; // value of the last set command written
        int pixels = 3694;
        int start_pixel = 0;
        int end_pixel = 3693;
        double itime = 1000; // microseconds
        int preflush = 1;
        double poly0 = 0.0;
        double poly1 = 0.0;
        double poly2 = 0.0;
        double poly3 = 0.0;
        double poly4 = 0.0;
        double poly5 = 0.0;
        bool reading = false; // an exposure is being simulated
        QString plot_type = QString::fromLatin1(FLUORESCENT_LIGHT);
    };

    // `seed` fixes the noise (tests); without it every device draws different noise.
    explicit SimulatedSerial(const QString& port, std::optional<quint32> seed = std::nullopt);

    // A copy of the fields.
    State state() const;
    // "Fluorescent Light" or "Gaussian" (any other text gives the Gaussian source).
    void setPlotType(const QString& plotType);
    void open();
    // "Dummy Serial Device."
    QString toString() const;
    // The lamp spectrum (piecewise-linear, held at its end values outside its range).
    double lightAt(double wavelength) const;

    QString portName() const override;
    bool isOpen() const override;
    void close() override;

    qint64 write(const QByteArray& data) override;
    // An odd `size` cannot be a frame: writes "Invalid size" to the standard output and returns
    // no bytes.
    QByteArray read(qint64 size) override;
    // The answer of the last command written, without line ending; no bytes for a command that
    // has no answer. An unknown command is reported on the standard output.
    QByteArray readLine() override;
    qint64 inWaiting() override;
    WaitResult waitForBytes(qint64 count, double timeoutSeconds,
                            const std::atomic<bool>* stop = nullptr) override;

    double timeout() const override;
    void setTimeout(double seconds) override;

    void cancelRead() override;
    void resetInputBuffer() override;
    void resetOutputBuffer() override;

private:
    using Clock = std::chrono::steady_clock;

    // The answer of the command table's entry `name`; no value when the table has no entry.
    std::optional<QByteArray> answer(const QString& name) const;
    // Sets the field of a set command; false when the value is not a number.
    bool applySetting(const QString& name, const QString& value);
    void startExposure();
    void endExposure();
    // Turns a finished exposure into a frame.
    void advance();
    QByteArray makeFrame();
    QString itimeText() const;
    // A time limit that never passes.
    static constexpr Clock::time_point noDeadline = Clock::time_point::max();
    // The time `seconds` from now; noDeadline for a negative, infinite or huge limit.
    static Clock::time_point deadlineAfter(double seconds);
    // Waits on the condition until `until` (noDeadline: without end), the end of a running
    // exposure, or at most 10 ms when `stop` is given.
    void waitForChange(std::unique_lock<std::mutex>& lock, Clock::time_point until,
                       const std::atomic<bool>* stop);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    State state_;
    bool itimeIsFloat_ = false; // a set integration time reads back as a decimal
    Clock::time_point frameReadyAt_;
    bool pauseOwed_ = false; // the read that collects the waiting frame pauses first
    QByteArray output_;      // frame bytes waiting to be read
    quint64 cancelGeneration_ = 0;
    std::mt19937 random_;
    std::function<double(double)> light_func;
};
