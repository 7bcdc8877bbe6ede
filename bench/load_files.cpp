// Loading a day of autosaved spectra: 1,000 files of 3,694 rows each are opened through the main
// window's Open (the file controller the window uses, its file chooser answered by the
// benchmark), offscreen, and timed from the Open until the load has ended with every spectrum in
// the workspace. The event loop runs freely meanwhile, as in the application, so the progress
// bar and the plot's redraws are part of the time. The target: at most 3 s on a 2-core machine.

#include "data/Spectrum.h"
#include "data/SpectrumFile.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/FileIOController.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "support/LampSpectrum.h"
#include "support/ModalAnswerer.h"
#include "support/SimulatedWindow.h"
#include "views/WorkspaceView.h"

#include <QAction>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

namespace {

constexpr int FILES = 1000;

// Writes FILES spectrum files as the window writes them (ten different lamp spectra over and
// over, each file with a name of its own); their paths, or none when a write failed.
QStringList writeFiles(const QString& folder) {
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, false, LampSpectrum::wavelengths());
    QStringList paths;
    for (int i = 0; i < FILES; ++i) {
        emit window.spectrometer->update_ws_signal(LampSpectrum::values(unsigned(i % 10)));
        Spectrum spectrum = *window.workspace_view()->workspace_model->lastSpectrum();
        spectrum.setName(QStringLiteral("Autosaved %1").arg(i, 4, 10, QChar('0')));
        const std::optional<QByteArray> contents = SpectrumFile::fileContents(spectrum);
        const QString path = folder + QStringLiteral("/autosaved %1.csv").arg(i, 4, 10, QChar('0'));
        QFile file(path);
        if (!contents || !file.open(QIODevice::WriteOnly) ||
            file.write(*contents) != contents->size())
            return {};
        paths << path;
    }
    return paths;
}

// Runs the event loop until `done` holds, looking every few milliseconds.
template <typename Done> void runUntil(const Done& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    loop.exec();
}

void openThousandFiles(benchmark::State& state) {
    QTemporaryDir folder;
    const QStringList paths = writeFiles(folder.path());
    if (paths.size() != FILES) {
        state.SkipWithError("could not write the files");
        return;
    }
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, false, LampSpectrum::wavelengths());
    window.resize(1400, 900);
    window.show();
    MainWindowPresenter* presenter = window.main_window_presenter;
    FileIOController& files = presenter->file_io;
    files.choose_files = [&paths](QWidget*, const QString&, const QString&, const QString&) {
        return paths;
    };
    Workspace* workspace = window.workspace_view()->workspace_model;
    bool whole = true;
    for (auto _ : state) {
        window.open_action->trigger();
        runUntil([&] { return presenter->worker == nullptr; });
        whole = whole && workspace->count() == FILES &&
                workspace->lastSpectrum()->name() == QStringLiteral("Autosaved 0999");
        state.PauseTiming();
        {
            ModalAnswerer yes(QMessageBox::Yes);
            window.workspace_view()->workspace_view_presenter->clearAllSpectra();
        }
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (!whole)
        state.SkipWithError("not every file reached the workspace");
    state.counters["files"] = FILES;
    state.counters["files_per_s"] =
        benchmark::Counter(double(FILES), benchmark::Counter::kIsIterationInvariantRate);
    state.SetLabel("1000 files of 3694 rows through File > Open");
}

} // namespace

BENCHMARK(openThousandFiles)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
