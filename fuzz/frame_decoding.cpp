// Frame decoding and the processor on arbitrary bytes: a frame is either refused or decoded into
// exactly its counts, and no frame, background, reference or sensitivity table of any length
// makes the processor read outside an array.

#include "FuzzCheck.h"
#include "device/Processor.h"
#include "protocol/DeviceCommands.h"
#include "protocol/FrameDecoder.h"

#include <QByteArray>
#include <QLoggingCategory>
#include <QVector>
#include <QtEndian>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The processor logs every refused table; the fuzzer needs no such output.
    static const bool quiet = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("models.*=false"));
        return true;
    }();
    static_cast<void>(quiet);
    if (size < 4)
        return 0;
    // Header: chunk size (2 bytes; with the top bit of byte 3 set, the frame's own length, so
    // that the markers decide), measurement type, lengths of the tables relative to the frame.
    const char* frameBytes = reinterpret_cast<const char*>(data + 4);
    const qsizetype frameSize = static_cast<qsizetype>(size - 4);
    const int chunk = (data[3] & 0x80) != 0 ? static_cast<int>(frameSize / 2)
                                            : qFromLittleEndian<quint16>(data) % 4096;
    const QString mode = DeviceCommands::MEASUREMENTS().value(data[2] % 6, QStringLiteral("?"));
    const int shift = static_cast<int>(data[3] % 5) - 2; // -2 ... +2

    QVector<quint16> counts;
    const FrameDecoder::Result result = FrameDecoder::decode(frameBytes, frameSize, chunk, counts);
    if (!result.good()) {
        check(counts.isEmpty());
        return 0;
    }
    check(frameSize == 2 * static_cast<qsizetype>(chunk));
    check(counts.size() == chunk - 2);
    check(qFromLittleEndian<quint16>(frameBytes) == FrameDecoder::HEAD_MARKER);
    check(qFromLittleEndian<quint16>(frameBytes + frameSize - 2) == FrameDecoder::TAIL_MARKER);
    for (int i = 0; i < counts.size(); ++i)
        check(counts[i] == qFromLittleEndian<quint16>(frameBytes + 2 * (i + 1)));
    check(counts.isEmpty() || result.peak == *std::max_element(counts.cbegin(), counts.cend()));

    const int tableSize = std::max(0, static_cast<int>(counts.size()) + shift);
    QVector<double> table(tableSize);
    for (int i = 0; i < tableSize; ++i)
        table[i] = static_cast<double>(i % 7) - 1.0; // zeros and negatives included
    Processor processor([table] { return table; });
    processor.setMeasurementMode(mode);
    processor.setBackgroundData(table);
    processor.setReferenceData(table);
    processor.setAvgLookback(2);
    processor.addData(counts);
    const auto spectrum = processor.addData(counts);
    check(spectrum.has_value() == processor.canMeasure(mode, counts.size()));
    if (spectrum)
        check(spectrum->size() == counts.size());
    return 0;
}
