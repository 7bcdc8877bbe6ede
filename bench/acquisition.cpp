// Continuous acquisition through the real serial path (Spectrometer, Serial, PosixSerialPort on a
// pseudo-terminal) against the device emulator with zero exposure: how many frames per second
// the device link sustains and how much processor time this process spends on them.
//
// The emulator program comes from QUORIX_EMULATOR, or from the build tree beside this program
// (<build>/tests/quorix-device-emulator); the command-line program, for the stop through it, from
// QUORIX_CLI or <build>/src/quorix-spectroscopy-cli.

#include "device/AutoExposureRun.h"
#include "device/Spectrometer.h"
#include "device/SpectrometerHost.h"
#include "support/BenchHost.h"
#include "support/ProcessTime.h"
#include "support/RunEventLoop.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <memory>
#include <optional>
#include <sys/types.h>
#include <thread>

namespace {

constexpr int WARM_UP_FRAMES = 200;
constexpr int MEASURED_FRAMES = 3000;

// A program named by the environment variable, or else found in the build tree at `inBuild`
// (relative to this program's folder); empty when neither gives one.
QString builtProgram(const char* variable, const QString& inBuild) {
    const QString fromEnvironment = qEnvironmentVariable(variable);
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QFileInfo beside(QDir(QCoreApplication::applicationDirPath()).filePath(inBuild));
    return beside.isExecutable() ? beside.canonicalFilePath() : QString();
}

QString emulatorProgram() {
    return builtProgram("QUORIX_EMULATOR", QStringLiteral("../tests/quorix-device-emulator"));
}

QString cliProgram() {
    return builtProgram("QUORIX_CLI", QStringLiteral("../src/quorix-spectroscopy-cli"));
}

// The emulator as a child process; its first output line is the terminal's path.
class Emulator {
public:
    explicit Emulator(const QStringList& arguments) {
        const QString program = emulatorProgram();
        if (program.isEmpty()) {
            error_ = QStringLiteral("no emulator: set QUORIX_EMULATOR or build the tests");
            return;
        }
        process_.start(program, arguments);
        if (!process_.waitForStarted(10000)) {
            error_ = process_.errorString();
            return;
        }
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        path_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
        if (path_.isEmpty())
            error_ = QStringLiteral("the emulator named no terminal");
    }
    ~Emulator() {
        if (process_.state() != QProcess::NotRunning) {
            process_.write("quit\n");
            process_.closeWriteChannel();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Emulator(const Emulator&) = delete;
    Emulator& operator=(const Emulator&) = delete;

    QString path() const { return path_; }
    QString error() const { return error_; }

private:
    QProcess process_;
    QString path_;
    QString error_;
};

// Connects the spectrometer to the emulator and sets the integration time (microseconds); false,
// with the benchmark skipped and told why, when that fails.
bool connectTo(const Emulator& emulator, BenchHost& host, Spectrometer& spectrometer, double itime,
               benchmark::State& state) {
    if (!emulator.error().isEmpty()) {
        state.SkipWithError(emulator.error().toStdString().c_str());
        return false;
    }
    host.spectrometer = &spectrometer;
    if (!spectrometer.selectCOM(COMObject(emulator.path(), QStringLiteral("Quorix Spectrometer")))
             .opened ||
        !spectrometer.setItime(itime)) {
        state.SkipWithError("could not connect to the emulator");
        return false;
    }
    return true;
}

void BM_ContinuousAcquisition(benchmark::State& state) {
    Emulator emulator({QStringLiteral("--itime"), QStringLiteral("0"), QStringLiteral("--seed"),
                       QStringLiteral("3")});
    BenchHost host;
    Spectrometer spectrometer(&host);
    if (!connectTo(emulator, host, spectrometer, 0.0, state))
        return;

    int frames = 0;
    int target = 0;
    QEventLoop loop;
    QObject::connect(&spectrometer, &Spectrometer::update_ws_signal, &spectrometer,
                     [&](const QVector<double>&) {
                         if (++frames >= target)
                             loop.quit();
                         else
                             spectrometer.continueRun(host.stop_flag);
                     });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);

    const auto runFrames = [&](int count) {
        frames = 0;
        target = count;
        host.stop_flag = false;
        spectrometer.stop_clicked = false;
        spectrometer.startDataStream(true);
        deadline.start(120000);
        loop.exec();
        deadline.stop();
        return frames;
    };

    runFrames(WARM_UP_FRAMES);
    for (auto _ : state) {
        const auto wallStart = std::chrono::steady_clock::now();
        const double cpuStart = processSeconds();
        const int done = runFrames(MEASURED_FRAMES);
        const double cpu = processSeconds() - cpuStart;
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(wall);
        if (done < MEASURED_FRAMES) {
            state.SkipWithError("the run stalled");
            break;
        }
        state.counters["frames_per_second"] = done / wall;
        state.counters["cpu_cores"] = cpu / wall;
        state.counters["bad_frames"] = spectrometer.errors.load();
    }
    host.stop_flag = true;
    spectrometer.stopDataStream();
    spectrometer.closeCOMPort();
}
BENCHMARK(BM_ContinuousAcquisition)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the user waits for when a command goes to the device in the middle of a continuous run
// (a console command, an integration-time change): from the call until the answer is there,
// the frame read under way being ended first. The argument is the exposure in milliseconds; a
// long exposure means the run is waiting for its frame when the command comes.
void BM_ExchangeDuringRun(benchmark::State& state) {
    const int exposureMs = static_cast<int>(state.range(0));
    Emulator emulator({QStringLiteral("--itime"), QString::number(exposureMs * 1000),
                       QStringLiteral("--seed"), QStringLiteral("3")});
    BenchHost host;
    Spectrometer spectrometer(&host);
    if (!connectTo(emulator, host, spectrometer, exposureMs * 1000.0, state))
        return;
    QObject::connect(&spectrometer, &Spectrometer::update_ws_signal, &spectrometer,
                     [&](const QVector<double>&) { spectrometer.continueRun(host.stop_flag); });

    int failed = 0;
    for (auto _ : state) {
        host.stop_flag = false;
        spectrometer.stop_clicked = false;
        spectrometer.startDataStream(true);
        // Into the run: a frame task is reading (or waiting for its frame).
        QEventLoop settle;
        QTimer::singleShot(std::min(exposureMs / 2 + 20, 200), &settle, &QEventLoop::quit);
        settle.exec();
        const auto start = std::chrono::steady_clock::now();
        host.stop_flag = true;
        const auto answer = spectrometer.sendCommand("<itime?>");
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!answer || !answer->startsWith(QStringLiteral("<itime:")))
            ++failed;
        spectrometer.waitForIdle(5.0);
        QCoreApplication::processEvents();
    }
    state.counters["wrong_answers"] = failed;
    host.stop_flag = true;
    spectrometer.stopDataStream();
    spectrometer.closeCOMPort();
}
BENCHMARK(BM_ExchangeDuringRun)
    ->Arg(1)
    ->Arg(50)
    ->Arg(2000)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The stop's cost: what the user waits for when a command goes to the device right after Stop
// has ended a continuous run, the device being in the middle of a 1 s exposure. Stop comes at a
// different point of the exposure in each iteration, spread from STOP_EARLIEST_MS to
// STOP_LATEST_MS after the frame was asked for. The wait is to be at most one exposure plus
// STOP_TARGET_MARGIN_S; over_target counts the iterations that waited longer.
constexpr int STOP_EXPOSURE_MS = 1000;
constexpr int STOP_EARLIEST_MS = 100;
constexpr int STOP_LATEST_MS = 900;
constexpr double STOP_TARGET_MARGIN_S = 0.2;

QStringList stopEmulatorArguments() {
    return {QStringLiteral("--itime"), QString::number(STOP_EXPOSURE_MS * 1000),
            QStringLiteral("--seed"), QStringLiteral("3")};
}

// The answer to "<itime?>" the device must give, without its line end.
QString stopItimeAnswer() {
    return QStringLiteral("<itime:%1>").arg(STOP_EXPOSURE_MS * 1000);
}

bool overStopTarget(double seconds) {
    return seconds > STOP_EXPOSURE_MS / 1000.0 + STOP_TARGET_MARGIN_S;
}

// Milliseconds into the exposure at which the stop of iteration `index` comes.
int stopOffsetMs(const benchmark::State& state, int index) {
    const auto last = std::max<benchmark::IterationCount>(state.max_iterations - 1, 1);
    return STOP_EARLIEST_MS +
           static_cast<int>((STOP_LATEST_MS - STOP_EARLIEST_MS) *
                            std::min<benchmark::IterationCount>(index, last) / last);
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Mean and longest of a series of waits, in seconds.
class Waits {
public:
    void add(double seconds) {
        sum_ += seconds;
        longest_ = std::max(longest_, seconds);
        ++count_;
    }
    double mean() const { return count_ > 0 ? sum_ / count_ : 0.0; }
    double longest() const { return longest_; }

private:
    double sum_ = 0.0;
    double longest_ = 0.0;
    int count_ = 0;
};

// Through Spectrometer, as the window does it: Stop (stopDataStream), then the command
// ("<itime?>") until its answer is there; the iteration's time runs from Stop to the answer.
// wrong_answers counts answers that were not the device's integration time (a frame of the ended
// run read as the answer would be one); stop_call_max_s is the longest Stop itself held the
// calling (user-interface) thread.
void BM_StopThenCommand(benchmark::State& state) {
    Emulator emulator(stopEmulatorArguments());
    BenchHost host;
    Spectrometer spectrometer(&host);
    if (!connectTo(emulator, host, spectrometer, STOP_EXPOSURE_MS * 1000.0, state))
        return;
    int spectra = 0;
    QEventLoop spectrumWait;
    QObject::connect(&spectrometer, &Spectrometer::update_ws_signal, &spectrometer,
                     [&](const QVector<double>&) {
                         ++spectra;
                         spectrumWait.quit();
                         spectrometer.continueRun(host.stop_flag);
                     });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &spectrumWait, &QEventLoop::quit);

    Waits waits;
    double longestStopCall = 0.0;
    int wrong = 0;
    int over = 0;
    int index = 0;
    for (auto _ : state) {
        const int offsetMs = stopOffsetMs(state, index++);
        host.stop_flag = false;
        spectrometer.stop_clicked = false;
        const int before = spectra;
        spectrometer.startDataStream(true);
        // The run's first spectrum: as it is handed on, the run has already asked for the next
        // frame, whose exposure the stop then cuts into.
        deadline.start(3 * STOP_EXPOSURE_MS + 5000);
        if (spectra == before)
            spectrumWait.exec();
        deadline.stop();
        if (spectra == before) {
            state.SkipWithError("the run gave no spectrum");
            break;
        }
        runEventLoopFor(offsetMs);

        const auto start = std::chrono::steady_clock::now();
        host.stop_flag = true;
        spectrometer.stopDataStream();
        longestStopCall = std::max(longestStopCall, secondsSince(start));
        // The Stop button's handler returns to the event loop before the command comes.
        QCoreApplication::processEvents();
        const auto answer = spectrometer.sendCommand("<itime?>");
        const double wait = secondsSince(start);
        state.SetIterationTime(wait);
        waits.add(wait);
        if (!answer || answer->trimmed() != stopItimeAnswer())
            ++wrong;
        if (overStopTarget(wait))
            ++over;
        spectrometer.waitForIdle(5.0);
        QCoreApplication::processEvents();
    }
    state.counters["mean_s"] = waits.mean();
    state.counters["max_s"] = waits.longest();
    state.counters["wrong_answers"] = wrong;
    state.counters["over_target"] = over;
    state.counters["stop_call_max_s"] = longestStopCall;
    host.stop_flag = true;
    spectrometer.stopDataStream();
    spectrometer.closeCOMPort();
}
BENCHMARK(BM_StopThenCommand)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// Waits up to `ms` for a whole line on the process's standard output; false when none came (or
// the process ended without one).
bool waitForLine(QProcess& process, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!process.canReadLine()) {
        const qint64 left = ms - clock.elapsed();
        if (left <= 0 || process.state() == QProcess::NotRunning)
            return false;
        process.waitForReadyRead(static_cast<int>(left));
    }
    return true;
}

// Ends a child that outlived its deadline.
void killProcess(QProcess& process) {
    process.kill();
    process.waitForFinished(5000);
}

// The same through the command-line program, as a script or a user at a terminal meets it:
// "acquire --count <many>" runs until Ctrl+C (SIGINT), sent when the first spectrum's file has
// been written and then a varying part of the next exposure has passed; then "send itime?" runs.
// The iteration's time runs from Ctrl+C until send has printed the answer and ended;
// interrupt_*_s is the part until acquire has ended, send_*_s the part that send took from its
// start to its end (starting the program and opening the port included). wrong_answers counts
// send runs that failed or printed anything but the device's integration time.
void BM_CliStopThenSend(benchmark::State& state) {
    const QString cli = cliProgram();
    if (cli.isEmpty()) {
        state.SkipWithError("no command-line program: set QUORIX_CLI or build it");
        return;
    }
    Emulator emulator(stopEmulatorArguments());
    if (!emulator.error().isEmpty()) {
        state.SkipWithError(emulator.error().toStdString().c_str());
        return;
    }
    QTemporaryDir out;
    if (!out.isValid()) {
        state.SkipWithError("no temporary folder for the spectrum files");
        return;
    }

    Waits interrupts;
    Waits sends;
    int wrong = 0;
    int over = 0;
    int index = 0;
    for (auto _ : state) {
        const int offsetMs = stopOffsetMs(state, index++);
        QProcess acquire;
        acquire.setStandardErrorFile(QProcess::nullDevice());
        acquire.start(cli, {QStringLiteral("acquire"), QStringLiteral("--port"), emulator.path(),
                            QStringLiteral("--itime"), QString::number(STOP_EXPOSURE_MS),
                            QStringLiteral("--count"), QStringLiteral("1000000"),
                            QStringLiteral("--out"), out.path()});
        // The first spectrum's path: the run is under way and has asked for the next frame.
        if (!waitForLine(acquire, 3 * STOP_EXPOSURE_MS + 10000)) {
            const bool ended = acquire.state() == QProcess::NotRunning;
            killProcess(acquire);
            state.SkipWithError(ended ? "acquire ended before its first spectrum"
                                      : "acquire wrote no spectrum in time");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(offsetMs));

        const auto start = std::chrono::steady_clock::now();
        ::kill(static_cast<pid_t>(acquire.processId()), SIGINT);
        if (!acquire.waitForFinished(10000)) {
            killProcess(acquire);
            state.SkipWithError("acquire did not end within 10 s of Ctrl+C");
            break;
        }
        const double interrupt = secondsSince(start);
        if (acquire.exitStatus() != QProcess::NormalExit) {
            state.SkipWithError("acquire was killed by its Ctrl+C instead of stopping");
            break;
        }

        const auto sendStart = std::chrono::steady_clock::now();
        QProcess send;
        send.setStandardErrorFile(QProcess::nullDevice());
        send.start(cli, {QStringLiteral("send"), QStringLiteral("--port"), emulator.path(),
                         QStringLiteral("itime?")});
        if (!send.waitForFinished(10000)) {
            killProcess(send);
            state.SkipWithError("send did not end within 10 s");
            break;
        }
        const double total = secondsSince(start);
        state.SetIterationTime(total);
        interrupts.add(interrupt);
        sends.add(secondsSince(sendStart));
        if (send.exitStatus() != QProcess::NormalExit || send.exitCode() != 0 ||
            QString::fromLocal8Bit(send.readAllStandardOutput()).trimmed() != stopItimeAnswer())
            ++wrong;
        if (overStopTarget(total))
            ++over;
    }
    state.counters["interrupt_mean_s"] = interrupts.mean();
    state.counters["interrupt_max_s"] = interrupts.longest();
    state.counters["send_mean_s"] = sends.mean();
    state.counters["send_max_s"] = sends.longest();
    state.counters["wrong_answers"] = wrong;
    state.counters["over_target"] = over;
}
BENCHMARK(BM_CliStopThenSend)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

// What the user waits for after pressing Auto: from the start of the search until the time is
// set, against an emulated sensor whose peak rises linearly with the integration time. The
// arguments are the light (counts per ms above the dark level of 1000) and the starting time
// (µs): {4147, 100000} is a bright source seen first at a saturating 100 ms (80 % lies at
// 12.4 ms), {57, 1000} a dim one seen first at 1 ms (80 % lies at 900 ms). The counters give the
// frames taken and the part of the wait that was not exposure (commands, reads, pauses).
void BM_AutoIntegrationTime(benchmark::State& state) {
    const double light = static_cast<double>(state.range(0));
    const double start_us = static_cast<double>(state.range(1));
    Emulator emulator({QStringLiteral("--light"), QString::number(light), QStringLiteral("--seed"),
                       QStringLiteral("3"), QStringLiteral("--noise"), QStringLiteral("20")});
    BenchHost host;
    Spectrometer spectrometer(&host);
    if (!connectTo(emulator, host, spectrometer, start_us, state))
        return;
    AutoExposureRun run(spectrometer);
    double exposed_us = 0.0;
    QObject::connect(&run, &AutoExposureRun::frameTaken, &spectrometer,
                     [&](int, double itime_us, double) { exposed_us += itime_us; });
    std::optional<AutoExposureResult> result;
    QEventLoop loop;
    QObject::connect(&run, &AutoExposureRun::finished, &spectrometer,
                     [&](const AutoExposureResult& ended) {
                         result = ended;
                         loop.quit();
                     });
    for (auto _ : state) {
        spectrometer.setItime(start_us);
        result.reset();
        exposed_us = 0.0;
        const auto wallStart = std::chrono::steady_clock::now();
        run.start(0.8);
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        loop.exec();
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        state.SetIterationTime(wall);
        if (!result || result->outcome != AutoExposure::Outcome::Reached) {
            state.SkipWithError("the search did not reach the target");
            break;
        }
        state.counters["frames"] = result->frames;
        state.counters["itime_ms"] = result->itime_us.value_or(0.0) / 1000.0;
        state.counters["overhead_ms"] = (wall - exposed_us / 1e6) * 1000.0;
    }
    spectrometer.closeCOMPort();
}
BENCHMARK(BM_AutoIntegrationTime)
    ->Args({4147, 100000})
    ->Args({57, 1000})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
