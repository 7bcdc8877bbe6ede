// Cost of one spectrum file of 3694 rows (the sensor's pixel count): composing its text, writing it
// crash-safely to disk, reading it back from disk, and parsing its bytes.

#include "data/Spectrum.h"
#include "data/SpectrumFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVector>
#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int PIXELS = 3694;

// A measured-looking spectrum: wavelengths 320 to 1050 nm from a cubic calibration (all digits),
// intensity, background and reference with about six significant digits, a smoothed copy with
// all digits.
class BenchSpectrum : public Spectrum {
public:
    BenchSpectrum() {
        name_ = QStringLiteral("Spectrum 1");
        timestamp_ = QStringLiteral("2024-Mar-05 14:03:22");
        device_name_ = QStringLiteral("Quorix Spectrometer (/dev/ttyUSB0)");
        colour_ = Rgb{45, 201, 99};
        config_ = {
            {QStringLiteral("Integration Time (ms)"), QVariant(100.0)},
            {QStringLiteral("Accumulation Number"), QVariant(3.0)},
            {QStringLiteral("Averaging Number"), QVariant(2.0)},
            {QStringLiteral("Delay Time"), QVariant(0)},
            {QStringLiteral("Trigger Mode"), QVariant(QStringLiteral("Internal"))},
            {QStringLiteral("Measurement Type"),
             QVariant(QStringLiteral("Transmission/Reflection"))},
        };
        QVector<double> smoothed;
        for (int i = 0; i < PIXELS; ++i) {
            const double x = i;
            wavs_.append(320.0 + 0.19790123 * x + 1.234e-6 * x * x - 2.1e-10 * x * x * x);
            const double counts = 2000.0 + 30000.0 * std::exp(-std::pow((x - 1800.0) / 400.0, 2));
            // Averaged counts: about six significant digits.
            measured_.append(std::round((counts + 37.0 * std::sin(x)) * 100.0) / 100.0);
            bg_data_.append(std::round((900.0 + 12.5 * std::cos(x / 7.0)) * 100.0) / 100.0);
            ref_data_.append(std::round((40000.0 - 3.7 * x) * 100.0) / 100.0);
            // A filter's output: every digit.
            smoothed.append(counts / 3.0);
        }
        smoothed_data_ = smoothed;
    }
};

void BM_SpectrumFileCompose(benchmark::State& state) {
    const BenchSpectrum spectrum;
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto contents = SpectrumFile::fileContents(spectrum);
        bytes = contents ? contents->size() : 0;
        benchmark::DoNotOptimize(contents);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.counters["file_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SpectrumFileCompose)->Unit(benchmark::kMicrosecond);

// The whole save: name check, text, temporary file, flush to disk, link into place. Each
// iteration writes into a fresh folder so that the file never exists already.
void BM_SpectrumFileWrite(benchmark::State& state) {
    const BenchSpectrum spectrum;
    QTemporaryDir root;
    int folder = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString target = root.path() + QLatin1Char('/') + QString::number(folder++);
        QDir().mkdir(target);
        state.ResumeTiming();
        const auto outcome = SpectrumFile::write(spectrum, target);
        if (outcome.status != SpectrumFile::WriteOutcome::Status::Written) {
            state.SkipWithError(outcome.message().toLocal8Bit().constData());
            break;
        }
    }
}
BENCHMARK(BM_SpectrumFileWrite)->Unit(benchmark::kMicrosecond);

void BM_SpectrumFileRead(benchmark::State& state) {
    const BenchSpectrum spectrum;
    QTemporaryDir root;
    const auto outcome = SpectrumFile::write(spectrum, root.path());
    for (auto _ : state) {
        const auto result = SpectrumFile::read(outcome.path);
        if (!result.ok()) {
            state.SkipWithError(result.message.toLocal8Bit().constData());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * QFile(outcome.path).size());
}
BENCHMARK(BM_SpectrumFileRead)->Unit(benchmark::kMicrosecond);

void BM_SpectrumFileParse(benchmark::State& state) {
    const BenchSpectrum spectrum;
    const QByteArray bytes = SpectrumFile::fileContents(spectrum).value_or(QByteArray());
    for (auto _ : state) {
        const auto result = SpectrumFile::parse(bytes, QStringLiteral("bench.csv"));
        if (!result.ok()) {
            state.SkipWithError(result.message.toLocal8Bit().constData());
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SpectrumFileParse)->Unit(benchmark::kMicrosecond);

} // namespace
