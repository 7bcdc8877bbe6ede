// Continuous acquisition through the real serial path (Spectrometer, Serial, PosixSerialPort on a
// pseudo-terminal) against the device emulator with zero exposure: how many frames per second
// the device link sustains and how much processor time this process spends on them.
//
// The emulator program comes from QUORIX_EMULATOR, or from the build tree beside this program
// (<build>/tests/quorix-device-emulator).

#include "device/AutoExposureRun.h"
#include "device/Spectrometer.h"
#include "device/SpectrometerHost.h"
#include "support/BenchHost.h"
#include "support/ProcessTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>

namespace {

constexpr int WARM_UP_FRAMES = 200;
constexpr int MEASURED_FRAMES = 3000;

QString emulatorProgram() {
    const QString fromEnvironment = qEnvironmentVariable("QUORIX_EMULATOR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QString beside = QDir(QCoreApplication::applicationDirPath())
                               .filePath(QStringLiteral("../tests/quorix-device-emulator"));
    return QFileInfo(beside).isExecutable() ? QFileInfo(beside).canonicalFilePath() : QString();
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
