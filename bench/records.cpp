// Spectrum records: the cost of smoothing one spectrum (a window of up to 100 points over the
// 3694 pixels, weights already cached), and the memory one kept record costs when the records
// share the spectrometer's wavelength table, background and reference.

#include "data/Spectrum.h"
#include "device/Processor.h"
#include "device/Spectrometer.h"
#include "numeric/SavitzkyGolay.h"

#include <QFile>
#include <QVector>
#include <benchmark/benchmark.h>

#include <cmath>
#include <unistd.h>
#include <vector>

namespace {

constexpr int PIXELS = 3694;
constexpr int RECORDS = 10000;

QVector<double> lampLike(int n, double phase) {
    QVector<double> values(n);
    for (int i = 0; i < n; ++i)
        values[i] = 1000.0 + 800.0 * std::sin(i * 0.013 + phase) + 37.0 * std::sin(i * 1.7);
    return values;
}

void BM_Smoothing(benchmark::State& state) {
    const int points = static_cast<int>(state.range(0));
    const int order = static_cast<int>(state.range(1));
    const QVector<double> data = lampLike(PIXELS, 0.0);
    benchmark::DoNotOptimize(SavitzkyGolay::smooth(data, points, order)); // fills the cache
    for (auto _ : state) {
        QVector<double> smoothed = SavitzkyGolay::smooth(data, points, order);
        benchmark::DoNotOptimize(smoothed.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * PIXELS);
}
BENCHMARK(BM_Smoothing)->Args({100, 9})->Args({20, 2})->Unit(benchmark::kMicrosecond);

// Resident memory of the process in bytes.
double residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1.0;
    const QList<QByteArray> fields = statm.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return -1.0;
    return fields.at(1).toDouble() * static_cast<double>(sysconf(_SC_PAGESIZE));
}

void BM_RecordMemory(benchmark::State& state) {
    Spectrometer spectrometer(nullptr);
    spectrometer.wavelengths = lampLike(PIXELS, 1.0);
    spectrometer.device_name = QStringLiteral("Quorix Spectrometer (/dev/ttyUSB0)");
    spectrometer.processor->setBackgroundData(lampLike(PIXELS, 2.0));
    spectrometer.processor->setReferenceData(lampLike(PIXELS, 3.0));
    // Both auxiliary arrays are kept by every record of this type.
    spectrometer.processor->setMeasurementMode(QStringLiteral("Absorption"));

    for (auto _ : state) {
        const double before = residentBytes();
        std::vector<Spectrum> records;
        records.reserve(RECORDS);
        for (int i = 0; i < RECORDS; ++i) {
            // Every spectrum brings its own freshly processed values.
            QVector<double> values(PIXELS, static_cast<double>(i));
            records.emplace_back(i, QStringLiteral("Spectrum %1").arg(i + 1), values, spectrometer);
        }
        const double after = residentBytes();
        if (before < 0.0 || after < 0.0) {
            state.SkipWithError("resident memory is not readable");
            break;
        }
        const double perRecord = (after - before) / RECORDS;
        state.counters["bytes_per_record"] = perRecord;
        state.counters["ratio_to_values"] = perRecord / (PIXELS * sizeof(double));
        state.counters["MB_for_10000"] = (after - before) / (1024.0 * 1024.0);
        benchmark::DoNotOptimize(records.data());
    }
}
BENCHMARK(BM_RecordMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
