// Memory a hostile or huge spectrum file costs the window: a file of a million rows (the most the
// reader accepts) is loaded through the window's Load Spectra task, selected so that the toolbox
// shows its data table, and drawn; a file of three million rows (under the size limit, over the
// row limit) is refused. Each case runs in its own child process, so that the peak resident
// memory reported is that case's alone (the target: under 1.5 GB).

#include "support/BenchChild.h"

#include "data/SpectrumFile.h"
#include "models/TableModel.h"
#include "models/Workspace.h"
#include "presenters/FileIOController.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/ToolBoxPresenter.h"
#include "shell/MainWindow.h"
#include "support/ModalAnswerer.h"
#include "support/StartupDialog.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceView.h"

#include "widgets/SpectrumListView.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

namespace {

// Writes a spectrum file of `rows` rows; the metadata is a measured spectrum's.
bool writeFile(const QString& path, int rows) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("Name:: Huge;Timestamp:: 2026-Dec-17 10:00:00;Device:: Quorix;"
               "Colour:: (10: 20: 30);Integration Time (ms):: 10.0;Accumulation Number:: 1;"
               "Averaging Number:: 1;Delay Time:: 0;Trigger Mode:: Internal;"
               "Measurement Type:: Intensity;Comments:: \n");
    file.write(SpectrumFile::columnTitles());
    file.write(SpectrumFile::lineEnd());
    QByteArray chunk;
    for (int row = 0; row < rows; ++row) {
        chunk += QByteArray::number(320.0 + row * 1e-3, 'f', 3) + ",950.5,0.0,0.0,0.0\n";
        if (chunk.size() > (1 << 20)) {
            file.write(chunk);
            chunk.clear();
        }
    }
    file.write(chunk);
    return file.error() == QFileDevice::NoError;
}

long peakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The child's work: loads the file into a fresh window, shows it, prints
// "<table rows> <peak KiB>".
int loadAndShow(const QStringList& arguments) {
    if (arguments.size() != 1)
        return 3;
    const QString path = arguments.first();
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    window.resize(1400, 900);
    window.show();
    FileIOController& files = window.main_window_presenter->file_io;
    files.choose_files = [path](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{path};
    };
    ModalAnswerer answerer;
    files.loadSelectedSpectra();
    if (!QTest::qWaitFor([&] { return window.main_window_presenter->worker == nullptr; }, 600000))
        return 2;
    QCoreApplication::processEvents();
    Workspace* workspace = window.workspace_view()->workspace_model;
    int rows = 0;
    if (workspace->count() > 0) {
        window.workspace_view()->workspace_list_view()->setCurrentIndex(
            workspace->list_view_model->index(0, 0));
        QCoreApplication::processEvents();
        rows = window.toolbox_view()->toolbox_presenter->table_model->rowCount();
        window.grab();
    }
    printf("%d %ld\n", rows, peakResidentKiB());
    return 0;
}

const bool child_registered = (benchChild() = loadAndShow, true);

void hugeFile(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("huge.csv"));
    if (!writeFile(path, rows)) {
        state.SkipWithError("could not write the file");
        return;
    }
    long peak = 0;
    int shown = 0;
    for (auto _ : state) {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--bench-child"), path});
        if (!child.waitForFinished(900000) || child.exitCode() != 0) {
            state.SkipWithError("the loading process failed");
            return;
        }
        const QList<QByteArray> figures = child.readAllStandardOutput().trimmed().split(' ');
        if (figures.size() != 2) {
            state.SkipWithError("the loading process gave no figures");
            return;
        }
        shown = figures[0].toInt();
        peak = figures[1].toLong();
    }
    state.counters["file_MB"] = static_cast<double>(QFileInfo(path).size()) / (1 << 20);
    state.counters["table_rows"] = shown;
    state.counters["peak_RSS_MB"] = static_cast<double>(peak) / 1024.0;
    state.SetLabel(shown > 0 ? "loaded and shown" : "refused");
}

} // namespace

BENCHMARK(hugeFile)
    ->Arg(1000000)
    ->Arg(3000000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
