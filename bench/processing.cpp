// Cost of one frame on the user-interface thread: decode and check the 3696-word frame, add it
// to the processor and produce the spectrum of the measurement type.

#include "device/Processor.h"
#include "protocol/FrameDecoder.h"

#include <QVector>
#include <QtEndian>
#include <benchmark/benchmark.h>

namespace {

// Times the per-frame path: makeFrame builds one frame of CHUNK little-endian 16-bit words with
// the decoder's head and tail markers at the ends, FrameDecoder::decode turns it into counts, and
// runFrames passes those to a Processor for a spectrum. The absorption benchmark sets background,
// reference and mode before the loop, so every frame is processed with them. The decode-only
// benchmark keeps one counts buffer across iterations.
constexpr int CHUNK = 3696;
// The two marker words are left out, so 3696 words give 3694 pixels.
constexpr int PIXELS = CHUNK - 2;

QByteArray makeFrame() {
    QByteArray bytes(CHUNK * 2, '\0');
    for (int i = 0; i < CHUNK; ++i) {
        // Filler values stay within 1000 to 30999, so they fit in 16 bits; for example i = 1 gives
        // 1000 + 7919 = 8919.
        quint16 value = static_cast<quint16>(1000 + (i * 7919) % 30000);
        if (i == 0)
            value = FrameDecoder::HEAD_MARKER;
        else if (i == CHUNK - 1)
            value = FrameDecoder::TAIL_MARKER;
        // Each word takes two bytes at offset 2·i, 7392 bytes in all.
        qToLittleEndian<quint16>(value, bytes.data() + 2 * i);
    }
    return bytes;
}

void runFrames(benchmark::State& state, Processor& processor) {
    const QByteArray frame = makeFrame();
    for (auto _ : state) {
        // A fresh counts vector per frame, as the frame task hands each one on.
        QVector<quint16> counts;
        const FrameDecoder::Result result = FrameDecoder::decode(frame, CHUNK, counts);
        // A rejected frame stops the run before the processor is reached, so the timing never
        // includes a failed decode.
        if (!result.good()) {
            state.SkipWithError("the benchmark's frame is bad");
            break;
        }
        auto spectrum = processor.addData(counts);
        benchmark::DoNotOptimize(spectrum);
        if (!spectrum) {
            state.SkipWithError("no spectrum");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Each iteration counts one whole frame, CHUNK · 2 = 7392 bytes.
    state.SetBytesProcessed(state.iterations() * CHUNK * 2);
}

void BM_FrameToIntensity(benchmark::State& state) {
    Processor processor;
    runFrames(state, processor);
}
BENCHMARK(BM_FrameToIntensity)->Unit(benchmark::kMicrosecond);

void BM_FrameToAbsorption(benchmark::State& state) {
    Processor processor([] { return QVector<double>(PIXELS, 1.0); });
    QVector<double> background(PIXELS);
    QVector<double> reference(PIXELS);
    for (int i = 0; i < PIXELS; ++i) {
        background[i] = 900.0 + i % 50;
        reference[i] = 20000.0 + (i * 13) % 9000;
    }
    processor.setBackgroundData(background);
    processor.setReferenceData(reference);
    processor.setMeasurementMode(QStringLiteral("Absorption"));
    runFrames(state, processor);
}
BENCHMARK(BM_FrameToAbsorption)->Unit(benchmark::kMicrosecond);

// Decoding alone, into a reused buffer.
void BM_DecodeFrame(benchmark::State& state) {
    const QByteArray frame = makeFrame();
    QVector<quint16> counts;
    for (auto _ : state) {
        const FrameDecoder::Result result = FrameDecoder::decode(frame, CHUNK, counts);
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(counts.data());
    }
    state.SetBytesProcessed(state.iterations() * CHUNK * 2);
}
BENCHMARK(BM_DecodeFrame)->Unit(benchmark::kMicrosecond);

} // namespace
