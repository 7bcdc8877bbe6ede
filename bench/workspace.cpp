// Cost of changing a smoothing parameter in a full workspace: 50 checked 3694-point spectra are
// smoothed again with the new window and every curve is replaced, then the plot is redrawn
// offscreen, as the main window does when the user steps the "Data Points" box.

#include "models/Workspace.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "shell/MainWindow.h"
#include "support/SimulatedWindow.h"
#include "views/SmoothingView.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QImage>
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

constexpr int PIXELS = 3694;
constexpr int SPECTRA = 50;

QVector<double> wavelengths() {
    QVector<double> values(PIXELS);
    for (int i = 0; i < PIXELS; ++i)
        values[i] = 320.0 + 730.0 * i / (PIXELS - 1);
    return values;
}

// A lamp-like spectrum: emission lines on a dark level with noise; `seed` varies the noise.
QVector<double> lampSpectrum(unsigned seed) {
    const double centres[] = {310, 505, 790, 1120, 1390, 1610, 2050, 2700, 3020, 3400};
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 35.0);
    QVector<double> values(PIXELS);
    for (int i = 0; i < PIXELS; ++i) {
        double value = 1500.0 + noise(generator);
        for (const double centre : centres)
            value += 30000.0 * std::exp(-0.5 * std::pow((i - centre) / 3.0, 2));
        values[i] = value;
    }
    return values;
}

void changeSmoothingPoints(benchmark::State& state) {
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, false, wavelengths());
    window.resize(1400, 900);
    window.show();
    window.keep_spectra_action->setChecked(true);
    for (unsigned seed = 0; seed < SPECTRA; ++seed)
        emit window.spectrometer->update_ws_signal(lampSpectrum(seed));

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
    state.SetLabel("50 checked spectra, smoothing window stepped");
}

} // namespace

BENCHMARK(changeSmoothingPoints)->Unit(benchmark::kMillisecond);
