// Whether drawing keeps up with the device: the simulated spectrometer runs continuously for a
// few seconds at its own pace, with 49 kept spectra on the plot and the live spectrum replaced at
// every frame (50 curves drawn each time). The frame rate with the plot on screen is reported
// beside the same run with the plot hidden; drawing keeps up when the two are the same.

#include "device/Spectrometer.h"
#include "support/SimulatedWindow.h"
#include "views/SpectrometerPlotView.h"

#include <QAction>
#include <QElapsedTimer>
#include <QtTest>
#include <benchmark/benchmark.h>

namespace {

constexpr int KEPT = 49;
constexpr int RUN_MS = 4000;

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
        QSignalSpy frames(window.spectrometer, &Spectrometer::update_ws_signal);
        QElapsedTimer clock;
        clock.start();
        window.continuous_data_action->trigger();
        QTest::qWait(RUN_MS);
        const double seconds = clock.elapsed() / 1000.0;
        window.stop_data_action->trigger();
        frames_per_second = frames.count() / seconds;
        if (!QTest::qWaitFor([&] { return !window.spectrometer->taskActive(); }, 10000))
            state.SkipWithError("the run did not stop");
    }
    state.counters["frames_per_s"] = frames_per_second;
    state.SetLabel(shown ? "plot shown, 50 curves" : "plot hidden");
}

} // namespace

BENCHMARK(continuousRun)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
