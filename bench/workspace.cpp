// Cost of changing a smoothing parameter in a full workspace: 50 checked 3694-point spectra are
// smoothed again with the new window and every curve is replaced, then the plot is redrawn
// offscreen, as the main window does when the user steps the "Data Points" box.
//
// Beside it, what one more spectrum costs with "Keep All New Spectra" on, in a list that already
// holds 10 rows and one that holds 10 000 (the spectra are short, so that the rows' own cost is
// what is measured; the time includes the events the addition leaves for the event loop).

#include "models/Workspace.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "shell/MainWindow.h"
#include "support/LampSpectrum.h"
#include "support/SimulatedWindow.h"
#include "views/SmoothingView.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int PIXELS = LampSpectrum::PIXELS;
constexpr int SPECTRA = 50;

void changeSmoothingPoints(benchmark::State& state) {
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, false, LampSpectrum::wavelengths());
    window.resize(1400, 900);
    window.show();
    window.keep_spectra_action->setChecked(true);
    for (unsigned seed = 0; seed < SPECTRA; ++seed)
        emit window.spectrometer->update_ws_signal(LampSpectrum::values(seed));

    int shown = 0;
    for (const auto& item : window.plot_view()->presenter->plotDataItems())
        shown += item.show ? 1 : 0;
    if (shown != SPECTRA) {
        state.SkipWithError("not every spectrum is checked");
        return;
    }

    SmoothingView* smoothing = window.plot_view()->smoothing_view;
    smoothing->setChecked(true);
    WhitePlot* plot = window.plot_view()->plot_window;
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    int points = 20;
    for (auto _ : state) {
        points = points == 20 ? 21 : 20;
        smoothing->point_spinbox->setValue(points);
        plot->replot();
        plot->render(&image);
    }
    // The newest spectrum really is smoothed with the last window.
    const auto newest = window.workspace_view()->workspace_model->getSpectrum(SPECTRA - 1);
    if (!newest->smoothed_data() || newest->smoothed_data()->size() != PIXELS)
        state.SkipWithError("the spectra were not smoothed");
    state.SetLabel("50 checked spectra; smoothing window stepped");
}

void keepAllAddition(benchmark::State& state) {
    constexpr int POINTS = 64;
    const int rows = int(state.range(0));
    QVector<double> wavelengths;
    for (int i = 0; i < POINTS; ++i)
        wavelengths << 400.0 + i;
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, false, wavelengths);
    window.resize(1400, 900);
    window.show();
    window.keep_spectra_action->setChecked(true);
    // As in a continuous run: each new row is the only one checked.
    window.spectrometer->is_continuous = true;
    const QVector<double> values(POINTS, 1000.0);
    for (int i = 0; i < rows; ++i)
        emit window.spectrometer->update_ws_signal(values);
    QCoreApplication::processEvents();
    Workspace* workspace = window.workspace_view()->workspace_model;
    for (auto _ : state) {
        emit window.spectrometer->update_ws_signal(values);
        QCoreApplication::processEvents();
        state.PauseTiming();
        // Back to the same number of rows for the next round.
        workspace->deleteSpectrum(workspace->count() - 1);
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (workspace->count() != rows)
        state.SkipWithError("the list did not keep its rows");
    state.SetLabel(QStringLiteral("keep all; %1 rows before").arg(rows).toStdString());
}

} // namespace

BENCHMARK(changeSmoothingPoints)->Unit(benchmark::kMillisecond);
BENCHMARK(keepAllAddition)->Arg(10)->Arg(100)->Arg(10000)->Unit(benchmark::kMicrosecond);
