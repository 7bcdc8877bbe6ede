// Cost of the numerics behind the plot's peak labels and the calibration tool: the peak search and
// the widths on one lamp-like spectrum of 3694 pixels (as on every new spectrum while peaks or
// widths are shown), and the calibration fit of six points without a device.

#include "app/Defaults.h"
#include "data/TimeSeries.h"
#include "numeric/CalibrationModel.h"
#include "numeric/GuidedCalibration.h"
#include "numeric/LampLibrary.h"
#include "numeric/SeriesBand.h"
#include "numeric/SpectrometerPlotModel.h"

#include <QDateTime>
#include <QString>
#include <QVector>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iomanip>
#include <limits>
#include <random>
#include <string>

namespace {

constexpr int PIXELS = 3694;

// A fluorescent-lamp-like spectrum: a broad continuum on a dark level, a dozen emission lines of
// different strength and width, and shot-like noise from a fixed seed.
QVector<double> lampSpectrum() {
    struct Line {
        double centre, amplitude, sigma;
    };
    const Line lines[] = {{310, 42000, 3.0},  {505, 18000, 2.5},  {790, 52000, 3.5},
                          {1120, 12000, 4.0}, {1390, 30000, 3.0}, {1610, 47000, 2.8},
                          {1700, 15000, 3.2}, {2050, 22000, 5.0}, {2330, 9000, 2.2},
                          {2700, 38000, 3.6}, {3020, 14000, 4.4}, {3400, 26000, 3.1}};
    std::mt19937 generator(20240611);
    std::normal_distribution<double> noise(0.0, 35.0);
    QVector<double> data(PIXELS);
    for (int i = 0; i < PIXELS; ++i) {
        double value = 1200.0 + 2500.0 * std::exp(-0.5 * std::pow((i - 1800.0) / 700.0, 2));
        for (const Line& line : lines)
            value += line.amplitude * std::exp(-0.5 * std::pow((i - line.centre) / line.sigma, 2));
        data[i] = value + noise(generator);
    }
    return data;
}

void BM_FindPeaksDefaults(benchmark::State& state) {
    const QVector<double> data = lampSpectrum();
    qint64 peaks = 0;
    for (auto _ : state) {
        const SpectrometerPlotModel::PeakSearch found = SpectrometerPlotModel::findPeaks(
            data, PeakFinderDefaults::MIN_HEIGHT, PeakFinderDefaults::MIN_THRESHOLD,
            PeakFinderDefaults::MIN_PROMINENCE, PeakFinderDefaults::MIN_WIDTH);
        peaks = found.peaks.size();
        benchmark::DoNotOptimize(found.peaks.data());
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_FindPeaksDefaults)->Unit(benchmark::kMicrosecond);

// No prominence limit: every noise maximum is walked to its bases and measured.
void BM_FindPeaksNoLimits(benchmark::State& state) {
    const QVector<double> data = lampSpectrum();
    qint64 peaks = 0;
    for (auto _ : state) {
        const SpectrometerPlotModel::PeakSearch found =
            SpectrometerPlotModel::findPeaks(data, 0.0, 0.0, 0.0, 0.0);
        peaks = found.peaks.size();
        benchmark::DoNotOptimize(found.peaks.data());
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_FindPeaksNoLimits)->Unit(benchmark::kMicrosecond);

// Writes the spectrum, one value a line with every digit, to the file named by
// QUORIX_BENCH_LAMP_OUT when that is set: scripts/bench runs SciPy on the very same values.
void writeForComparison(const QVector<double>& data) {
    const QString path = qEnvironmentVariable("QUORIX_BENCH_LAMP_OUT");
    if (path.isEmpty())
        return;
    std::ofstream out(path.toStdString());
    out << std::setprecision(std::numeric_limits<double>::max_digits10);
    for (const double value : data)
        out << value << '\n';
}

// What the plot does for one spectrum with peaks and widths shown. The defaults (height 0,
// threshold 0, prominence 10000, width 0) are the conditions of scripts/bench's SciPy comparison.
void BM_FindPeaksThenWidths(benchmark::State& state) {
    const QVector<double> data = lampSpectrum();
    writeForComparison(data);
    qint64 peaks = 0;
    for (auto _ : state) {
        const SpectrometerPlotModel::PeakSearch found = SpectrometerPlotModel::findPeaks(
            data, PeakFinderDefaults::MIN_HEIGHT, PeakFinderDefaults::MIN_THRESHOLD,
            PeakFinderDefaults::MIN_PROMINENCE, PeakFinderDefaults::MIN_WIDTH);
        const SpectrometerPlotModel::PeakWidths widths =
            SpectrometerPlotModel::findWidths(data, found.peaks);
        peaks = found.peaks.size();
        benchmark::DoNotOptimize(widths.widths.data());
    }
    state.counters["peaks"] = static_cast<double>(peaks);
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_FindPeaksThenWidths)->Unit(benchmark::kMicrosecond);

// Six lamp lines picked on the plot, as the calibration tool's table holds them.
void BM_CalibrationFitSixPoints(benchmark::State& state) {
    const CalibrationModel::Table table{
        {QStringLiteral("310"), QStringLiteral("404.656")},
        {QStringLiteral("790"), QStringLiteral("435.833")},
        {QStringLiteral("1390"), QStringLiteral("546.074")},
        {QStringLiteral("1610"), QStringLiteral("576.960")},
        {QStringLiteral("2700"), QStringLiteral("696.543")},
        {QStringLiteral("3400"), QStringLiteral("763.511")},
    };
    int order = 0;
    for (auto _ : state) {
        const std::optional<CalibrationModel::FitResult> fit =
            CalibrationModel::computeFit(table, 0);
        if (!fit) {
            state.SkipWithError("the benchmark's points were refused");
            break;
        }
        order = fit->order;
        benchmark::DoNotOptimize(fit->coefficients.data());
    }
    // A label rather than a counter: Google Benchmark's CSV output takes its counter columns from
    // the first benchmark of a program and stops at any other counter.
    state.SetLabel("order " + std::to_string(order));
}
BENCHMARK(BM_CalibrationFitSixPoints)->Unit(benchmark::kMicrosecond);

// Find Lines on a mercury-argon spectrum whose current calibration is 18 nm and 3.1 % off: the
// lines found, the pattern search over shift and stretch (with its rivals refined), the free fits
// of each order, the F-test and the uncertainty over the detector, as the user waits for them.
void BM_GuidedCalibrationFindLines(benchmark::State& state) {
    const auto lamp = LampLibrary::lamp(QStringLiteral("Mercury-Argon"));
    const auto truth = [](double i) { return 320.0 + 0.224 * i - 0.05 / (2.0 * 3693.0) * i * i; };
    QVector<double> values(PIXELS, 1000.0);
    QVector<double> wavelengths(PIXELS);
    std::mt19937 random(7);
    std::normal_distribution<double> noise(0.0, 20.0);
    double strongest = 0.0;
    for (const LampLine& line : lamp->lines)
        strongest = std::max(strongest, line.intensity);
    for (int i = 0; i < PIXELS; ++i) {
        wavelengths[i] = truth(i) * 0.969 + 18.0 + 0.031 * 687.0;
        values[i] += noise(random);
    }
    for (const LampLine& line : lamp->lines) {
        // The line's pixel by bisection on the true law, 3 pixels wide.
        double low = 0.0;
        double high = PIXELS - 1.0;
        for (int k = 0; k < 60; ++k)
            (truth((low + high) / 2.0) < line.wavelength ? low : high) = (low + high) / 2.0;
        const double centre = (low + high) / 2.0;
        const double sigma = 3.0 / 2.3548;
        for (int i = std::max(0, int(centre) - 15); i < std::min(PIXELS, int(centre) + 15); ++i)
            values[i] += 40000.0 * line.intensity / strongest *
                         std::exp(-0.5 * (i - centre) * (i - centre) / (sigma * sigma));
    }
    int paired = 0;
    for (auto _ : state) {
        const GuidedCalibration::Result result =
            GuidedCalibration::calibrate(values, wavelengths, *lamp, 0);
        if (!result.fit || !result.mismatch.isEmpty()) {
            state.SkipWithError("the benchmark's lamp spectrum was refused");
            break;
        }
        paired = result.matches.size();
        benchmark::DoNotOptimize(result.fit->coefficients.data());
    }
    state.SetLabel(std::to_string(paired) + " lines paired");
}
BENCHMARK(BM_GuidedCalibrationFindLines)->Unit(benchmark::kMillisecond);

// A time series' row for one spectrum: the mean of a window on a line, the integral of a window,
// a tracked peak (centre, height, FWHM) and the ratio of the first two, as during a run that
// follows three bands and a ratio. Reported per spectrum; the label gives the cost per band.
void BM_SeriesBandsPerSpectrum(benchmark::State& state) {
    const QVector<double> data = lampSpectrum();
    QVector<double> wavelengths(PIXELS);
    for (int i = 0; i < PIXELS; ++i)
        wavelengths[i] = 320.0 + 730.0 * i / (PIXELS - 1);
    // Pixel 1390 lies at about 594.7 nm, pixel 1610 at about 638.2 nm.
    const QVector<SeriesBand> bands = {SeriesBand::window(594.7, 2.0),
                                       SeriesBand::window(638.2, 5.0, true),
                                       SeriesBand::peak(638.2, 5.0), SeriesBand::ratio(0, 1)};
    std::size_t filled = 0;
    for (auto _ : state) {
        const auto row = SeriesBand::evaluate(bands, wavelengths, data);
        filled = std::size_t(std::count_if(row.begin(), row.end(),
                                           [](const auto& value) { return value.has_value(); }));
        benchmark::DoNotOptimize(row.data());
    }
    if (filled != 6)
        state.SkipWithError("a band gave no value");
    state.SetLabel(std::to_string(bands.size()) + " bands");
}
BENCHMARK(BM_SeriesBandsPerSpectrum)->Unit(benchmark::kMicrosecond);

// What the time series chart draws of an hour at 150 spectra a second (540 000 rows, three
// bands, a break every 10 minutes) across a 1200-pixel canvas: the cost of one redraw.
void BM_SeriesChartOfAnHour(benchmark::State& state) {
    constexpr int ROWS = 3600 * 150;
    TimeSeries series({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    const QDateTime start = QDateTime::currentDateTime();
    std::mt19937 generator(7);
    std::normal_distribution<double> noise(0.0, 1.0);
    for (int row = 0; row < ROWS; ++row) {
        if (row % (600 * 150) == 0)
            series.breakLine();
        const double t = row / 150.0;
        series.append(
            t, start,
            {100.0 + noise(generator), 546.0 + 0.01 * noise(generator), std::exp(-t / 1800.0)});
    }
    const double end = series.elapsed(ROWS - 1);
    int points = 0;
    for (auto _ : state) {
        points = 0;
        for (int column = 0; column < 3; ++column)
            points += series.drawn(column, 0.0, end, 1200).size();
    }
    if (points == 0)
        state.SkipWithError("nothing was drawn");
    state.SetLabel(std::to_string(points) + " points drawn of " + std::to_string(3 * ROWS));
}
BENCHMARK(BM_SeriesChartOfAnHour)->Unit(benchmark::kMillisecond);

} // namespace
