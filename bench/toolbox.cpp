// Cost of the toolbox with a full-length spectrum (3694 points): showing a spectrum (its
// properties and the data table's new columns, as when the user selects another row or a new
// result arrives), and copying the whole table (3694 rows x 5 columns) to the clipboard as
// comma-separated text. The main window is built as the application builds it, offscreen.

#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "models/TableModel.h"
#include "models/Workspace.h"
#include "presenters/ToolBoxPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/BenchTeardown.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceFrame.h"
#include "views/WorkspaceView.h"

#include <QAction>
#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

constexpr int PIXELS = 3694;

QVector<double> ramp(double first, double step) {
    QVector<double> values(PIXELS);
    for (int i = 0; i < PIXELS; ++i)
        values[i] = first + step * i;
    return values;
}

// A main window holding two kept spectra of PIXELS points, the second one smoothed.
struct Fixture {
    Fixture() {
        window.spectrometer->wavelengths = ramp(320.0, 730.0 / (PIXELS - 1));
        window.show();
        QVector<double> values(PIXELS);
        for (int i = 0; i < PIXELS; ++i)
            values[i] = 1500.0 + 30000.0 * std::exp(-0.5 * std::pow((i - 1610) / 3.0, 2));
        emit window.spectrometer->update_ws_signal(values);
        window.workspace_view()->frame()->keep_spectrum_action->trigger();
        emit window.spectrometer->update_ws_signal(values);
        window.workspace_view()->workspace_model->lastSpectrum()->smoothData(11, 3);
        QApplication::processEvents();
    }

    MainWindow window{nullptr};
    WorkspacePresenter* const workspace = window.workspace_view()->workspace_view_presenter;
    ToolBoxView* const toolbox = window.toolbox_view();
};

Fixture& fixture() {
    QuorixResources::init();
    // Made once for all benchmarks, and deleted while the application object still exists.
    static Fixture* const instance = [] {
        auto* made = new Fixture;
        benchTeardown().push_back([made] { delete made; });
        return made;
    }();
    return *instance;
}

// The workspace shows row 0 or 1 in turn: columns built, table told, properties filled. With
// `cleared` the toolbox was emptied before (the table then starts afresh, a model reset).
void showSpectrum(benchmark::State& state) {
    const bool cleared = state.range(0) != 0;
    Fixture& f = fixture();
    f.toolbox->toolbox_tab_widget->setCurrentWidget(f.toolbox->data_tab);
    int row = 0;
    for (auto _ : state) {
        if (cleared) {
            state.PauseTiming();
            f.toolbox->toolbox_presenter->clearToolboxData();
            QApplication::processEvents();
            state.ResumeTiming();
        }
        f.workspace->updateToolboxData(row);
        // The table paints the cells in view.
        QApplication::processEvents();
        row = 1 - row;
    }
    benchmark::DoNotOptimize(f.toolbox->toolbox_presenter->table_model->rowCount());
    state.SetLabel(cleared ? "3694 points; after clearing" : "3694 points; switching rows");
}

void copyWholeTable(benchmark::State& state) {
    Fixture& f = fixture();
    f.workspace->updateToolboxData(1);
    f.toolbox->data_table_view->selectAll();
    for (auto _ : state)
        f.toolbox->copySelection();
    benchmark::DoNotOptimize(f.toolbox->selectionText().size());
    state.SetLabel("3694 x 5 cells");
}

} // namespace

BENCHMARK(showSpectrum)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(copyWholeTable)->Unit(benchmark::kMillisecond);
