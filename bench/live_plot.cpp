// Whether the window keeps up with the device. The device emulator runs on its pseudo-terminal at
// 5 ms and at 1 ms integration time; for each, three runs of a few seconds:
//   - the device's own rate: a bare client (the spectrometer with a headless owner) that asks for
//     the next frame as soon as a spectrum is in;
//   - the main window's continuous run with one curve (peaks, widths, grid, autoscale and the
//     colour band on), as a user sees it;
//   - the same with "Keep All New Spectra" on (every spectrum becomes a row).
// Each prints its spectra per second and the processor time this process used per second of run
// (1.0 is one core). The window keeps up when its rate is the device's.
//
// Beside them, the older figure: 50 curves drawn while the simulated device runs, with the plot
// shown and hidden.
//
// The emulator program comes from QUORIX_EMULATOR, or from the build tree beside this program
// (<build>/tests/quorix-device-emulator).

#include "device/Spectrometer.h"
#include "device/SpectrometerHost.h"
#include "models/Workspace.h"
#include "presenters/TimeSeriesPresenter.h"
#include "serial/COMObject.h"
#include "shell/MainWindow.h"
#include "support/BenchHost.h"
#include "support/EmulatorProcess.h"
#include "support/EmulatorWindow.h"
#include "support/ProcessTime.h"
#include "support/RunEventLoop.h"
#include "support/SimulatedWindow.h"
#include "support/StartupDialog.h"
#include "support/WindowRun.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SpectrometerPlotView.h"
#include "views/TimeSeriesDock.h"
#include "views/WorkspaceView.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QtTest>
#include <benchmark/benchmark.h>

namespace {

constexpr int KEPT = 49;
constexpr int RUN_MS = 4000;

QString itimeArgument(benchmark::State& state) {
    return QString::number(state.range(0) * 1000);
}

// The device's own rate at the given integration time: spectra per second to a bare client.
void deviceRate(benchmark::State& state) {
    findEmulator();
    EmulatorProcess emulator({QStringLiteral("--itime"), itimeArgument(state)});
    if (!emulatorRunning(emulator, state))
        return;
    BenchHost host;
    Spectrometer spectrometer(&host);
    host.spectrometer = &spectrometer;
    if (!spectrometer.selectCOM(COMObject(emulator.ptyPath(), QStringLiteral("Quorix"))).opened ||
        !spectrometer.setItime(static_cast<double>(state.range(0)) * 1000.0)) {
        state.SkipWithError("could not connect to the emulator");
        return;
    }
    int spectra = 0;
    QObject::connect(&spectrometer, &Spectrometer::update_ws_signal, &spectrometer,
                     [&](const QVector<double>&) {
                         ++spectra;
                         spectrometer.continueRun(host.stop_flag);
                     });
    for (auto _ : state) {
        spectra = 0;
        host.stop_flag = false;
        spectrometer.stop_clicked = false;
        QElapsedTimer clock;
        clock.start();
        const double cpu_start = processSeconds();
        spectrometer.startDataStream(true);
        runEventLoopFor(RUN_MS);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const double cpu = processSeconds() - cpu_start;
        state.counters["spectra_per_s"] = spectra / seconds;
        state.counters["cpu_cores"] = cpu / seconds;
        host.stop_flag = true;
        spectrometer.stopDataStream();
        if (!spectrometer.waitForIdle(10.0))
            state.SkipWithError("the run did not stop");
    }
    QCoreApplication::processEvents();
    spectrometer.closeCOMPort();
    state.SetLabel(QStringLiteral("%1 ms; bare client").arg(state.range(0)).toStdString());
}

// The window's continuous run at the given integration time, with one curve or keeping all, and
// following no band or three in the time series (a window's mean, a tracked peak, their ratio),
// its panel shown.
void windowRate(benchmark::State& state) {
    const bool keep_all = state.range(1) != 0;
    const bool series = state.range(2) != 0;
    findEmulator();
    EmulatorProcess emulator({QStringLiteral("--itime"), itimeArgument(state)});
    MainWindow window(nullptr);
    if (!showConnectedWindow(window, emulator, state))
        return;
    PlotDisplayPropertiesView* panel = window.plot_view()->plot_properties_view;
    for (const char* name : {"find_peaks_checkbox", "widths_checkbox", "show_grid_checkbox",
                             "autorange_checkbox", "show_spectrum_checkbox"})
        if (auto* box = panel->findChild<QCheckBox*>(QLatin1String(name)))
            box->setChecked(true);
    window.keep_spectra_action->setChecked(keep_all);
    TimeSeriesPresenter* follower = window.time_series_dock->presenter;
    follower->confirm = [](const QString&) { return true; };
    using Band = TimeSeriesPresenter::Band;
    follower->setBands(
        series ? QVector<Band>{Band{SeriesBand::window(546.0, 3.0), Rgb{200, 0, 0}, true, 0},
                               Band{SeriesBand::peak(546.0, 8.0), Rgb{0, 150, 0}, true, 1},
                               Band{SeriesBand::ratio(1, 0), Rgb{0, 0, 200}, true, 0}}
               : QVector<Band>{});
    window.time_series_dock->setVisible(series);

    for (auto _ : state) {
        const WindowRun run = timedContinuousRun(window, RUN_MS);
        state.counters["spectra_per_s"] = run.spectraPerSecond();
        state.counters["cpu_cores"] = run.cores();
        if (!run.stopped)
            state.SkipWithError("the run did not stop");
    }
    QCoreApplication::processEvents();
    if (keep_all)
        state.counters["rows"] = window.workspace_view()->workspace_model->count();
    if (series)
        state.counters["series_rows"] = follower->series().size();
    // The stored bands go back to none.
    follower->setBands({});
    state.SetLabel(QStringLiteral("%1 ms; window; %2%3")
                       .arg(state.range(0))
                       .arg(keep_all ? QStringLiteral("keep all") : QStringLiteral("one curve"))
                       .arg(series ? QStringLiteral("; 3 bands followed") : QString())
                       .toStdString());
}

// 50 curves drawn at every frame of the simulated device, with the plot shown or hidden.
void continuousRun(benchmark::State& state) {
    const bool shown = state.range(0) != 0;
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, true);
    if (!window.spectrometer->hasOpenPort()) {
        state.SkipWithError("the simulated device did not connect");
        return;
    }
    window.resize(1400, 900);
    window.show();
    // 49 kept spectra from single shots, all checked.
    window.keep_spectra_action->setChecked(true);
    for (int i = 0; i < KEPT; ++i) {
        QSignalSpy done(window.spectrometer, &Spectrometer::update_ws_signal);
        window.single_shot_data_action->trigger();
        if (!done.wait(10000)) {
            state.SkipWithError("a single shot did not arrive");
            return;
        }
        if (!QTest::qWaitFor([&] { return window.single_shot_data_action->isEnabled(); }, 10000)) {
            state.SkipWithError("the single shot did not end");
            return;
        }
    }
    window.keep_spectra_action->setChecked(false);
    window.plot_view()->setVisible(shown);

    double frames_per_second = 0.0;
    for (auto _ : state) {
        const WindowRun run = timedContinuousRun(window, RUN_MS);
        frames_per_second = run.spectraPerSecond();
        if (!run.stopped)
            state.SkipWithError("the run did not stop");
    }
    state.counters["frames_per_s"] = frames_per_second;
    state.SetLabel(shown ? "plot shown; 50 curves" : "plot hidden");
}

} // namespace

BENCHMARK(deviceRate)->Arg(5)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(windowRate)
    ->Args({5, 0, 0})
    ->Args({5, 0, 1})
    ->Args({5, 1, 0})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Args({1, 1, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(continuousRun)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
