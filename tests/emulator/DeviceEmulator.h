#pragma once

#include "EmulatorOptions.h"
#include "FrameBuilder.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The spectrometer on a pseudo-terminal: answers the device's text commands, sends binary frames
// after start commands, and shows the faults it is told to. One thread runs everything in a
// poll loop over the pseudo-terminal master, the control channel (standard input) and the times
// at which scheduled answers and frames fall due.
//
// Control commands (one per line on standard input; each is answered by one line on standard
// output, "ok ..." or "error ..."): see README.md beside this file.
class DeviceEmulator {
public:
    explicit DeviceEmulator(EmulatorOptions options);
    ~DeviceEmulator();

    DeviceEmulator(const DeviceEmulator&) = delete;
    DeviceEmulator& operator=(const DeviceEmulator&) = delete;

    // Opens a fresh pseudo-terminal (closing a previous one); returns the slave's path. Throws
    // std::runtime_error when the system refuses one.
    QString openTerminal();
    // Runs until "quit" or the end of the control channel; returns the exit code.
    int run();

private:
    using Clock = std::chrono::steady_clock;

    struct Scheduled {
        Clock::time_point due;
        quint64 order; // keeps answers due at the same time in the order they were asked
        QByteArray bytes;
        bool isFrame; // frames can be stopped by "x" until they are sent
    };

    void closeTerminal();
    void readTerminal();
    void flushOutput();
    void readControl();
    void sendDue();
    // Parses complete commands out of the bytes received from the client.
    void parseInput();
    void handleCommand(const QByteArray& text);
    void handleStop();
    QString handleControl(const QString& line);

    void answer(const QString& name, const QString& text);
    void scheduleFrame(qint64 exposureUs);
    void schedule(QByteArray bytes, bool isFrame, Clock::time_point due);
    // The next frame with the faults in force applied; no value when a hang swallows it.
    std::optional<QByteArray> nextFrame();
    void afterFrameSent();
    // Closes the terminal when the device is due to vanish; true when it did.
    bool vanishIfDue();
    QString wavelengthAnswer() const;
    // The "<wavs?>" answer's wavelength at frame index i (fractional between pixels).
    double answeredWavelength(double i) const;
    // The lamp's lines as frame positions, heights and widths (options_.lampFile); throws
    // std::runtime_error for a table that cannot be read.
    std::vector<FrameBuilder::Line> lampLines() const;
    void rebuildFrames();
    void log(const QString& text) const;
    void reply(const QString& text);

    EmulatorOptions options_;
    std::unique_ptr<FrameBuilder> frames_;
    int master_ = -1;
    int slave_ = -1; // held open so the master never sees a hang-up between clients
    QString slavePath_;
    bool vanished_ = false;
    bool quit_ = false;

    QByteArray input_;   // received, not yet parsed
    std::string output_; // to be written to the master
    QByteArray control_; // control channel bytes not yet a whole line
    bool controlOpen_ = true;
    std::vector<Scheduled> scheduled_;
    quint64 scheduleOrder_ = 0;
    bool externalArmed_ = false;

    double polys_[6] = {0, 0, 0, 0, 0, 0};
    QMap<QString, QString> settings_; // other quantities the console may query or set

    quint64 framesBuilt_ = 0;
    quint64 framesSent_ = 0;
    qint64 bytesQueued_ = 0;       // bytes ever put into output_
    qint64 bytesWritten_ = 0;      // bytes ever written to the master
    std::deque<qint64> frameEnds_; // bytesQueued_ at the end of each frame not yet written
    quint64 commands_ = 0;
    quint64 stops_ = 0;
    int vanishAfterFrames_ = -1;   // frames left before vanishing; -1: never
    qint64 powerOnItimeUs_ = 1000; // the integration time the device starts with
    bool vanishPending_ = false;   // the frames have been sent: vanish at the next command
    // Vanish when a command starting with this text arrives ("poly1:"), before answering it.
    QString vanishAtCommand_;
};
