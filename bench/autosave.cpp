// Whether autosave costs the user frames: the window runs continuously against the device
// emulator on its pseudo-terminal at 5 ms integration time with every new spectrum kept, once
// with autosave off and once with autosave writing every spectrum into a folder on this
// machine's disk. The frame rates are reported side by side, with the files the run left
// (every spectrum of the run must have its file).
//
// Beside it, the time from closing the window during a save of 2000 spectra of 3694 points to the
// end of the save task (the file in hand is finished, the rest skipped).
//
// The emulator program comes from QUORIX_EMULATOR, or from the build tree beside this program
// (<build>/tests/quorix-device-emulator).

#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/FileIOController.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "support/EmulatorProcess.h"
#include "support/EmulatorWindow.h"
#include "support/ModalAnswerer.h"
#include "support/StartupDialog.h"
#include "support/WindowRun.h"
#include "views/WorkspaceView.h"

#include "widgets/RunnerProgress.h"
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QProgressBar>
#include <QtTest>
#include <benchmark/benchmark.h>

namespace {

constexpr int RUN_MS = 5000;

void keepAllRun(benchmark::State& state) {
    const bool autosave = state.range(0) != 0;
    findEmulator();
    EmulatorProcess emulator({QStringLiteral("--itime"), QStringLiteral("5000")});
    MainWindow window(nullptr);
    if (!showConnectedWindow(window, emulator, state))
        return;
    QTemporaryDir folder;
    MainWindowPresenter* presenter = window.main_window_presenter;
    if (autosave) {
        presenter->file_io.choose_folder = [&folder](QWidget*, const QString&, const QString&) {
            return std::optional<QString>(folder.path());
        };
        window.toggle_autosave_action->setChecked(true);
    }
    window.keep_spectra_action->setChecked(true);

    double frames_per_second = 0.0;
    for (auto _ : state) {
        const WindowRun run = timedContinuousRun(window, RUN_MS);
        frames_per_second = run.spectraPerSecond();
        if (!run.stopped)
            state.SkipWithError("the run did not stop");
    }
    QCoreApplication::processEvents();
    state.counters["frames_per_s"] = frames_per_second;
    state.counters["kept"] = window.workspace_view()->workspace_model->count();
    if (autosave) {
        if (!presenter->file_io.waitForAutosave(60000))
            state.SkipWithError("autosave did not finish");
        state.counters["files"] =
            QDir(folder.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).size();
    }
    state.SetLabel(autosave ? "5 ms; keep all; autosave on" : "5 ms; keep all; autosave off");
}

void closeDuringSave(benchmark::State& state) {
    constexpr int SPECTRA = 2000;
    constexpr int POINTS = 3694;
    double close_ms = 0.0;
    int written = 0;
    for (auto _ : state) {
        MainWindow window(nullptr);
        initUIWithoutConnecting(window);
        Spectrometer* spectrometer = window.spectrometer;
        for (int i = 0; i < POINTS; ++i)
            spectrometer->wavelengths << 320.0 + 0.2 * i;
        MainWindowPresenter* presenter = window.main_window_presenter;
        presenter->keepSpectra(true);
        for (int i = 0; i < SPECTRA; ++i)
            emit spectrometer->update_ws_signal(QVector<double>(POINTS, 1000.0 + i));
        QTemporaryDir folder;
        presenter->file_io.choose_folder = [&folder](QWidget*, const QString&, const QString&) {
            return std::optional<QString>(folder.path());
        };
        presenter->saveSelectedSpectra();
        if (!QTest::qWaitFor([&] { return window.progressbar->value() >= 20; }, 60000)) {
            state.SkipWithError("the save did not start");
            return;
        }
        ModalAnswerer yes(QMessageBox::Yes);
        QElapsedTimer clock;
        clock.start();
        window.close();
        window.threadpool()->waitForDone();
        close_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        written = QDir(folder.path()).entryList({QStringLiteral("*.csv")}, QDir::Files).size();
    }
    state.counters["close_to_task_end_ms"] = close_ms;
    state.counters["files_of_2000"] = written;
}

} // namespace

BENCHMARK(closeDuringSave)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(keepAllRun)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
