/*
 * Checks one binary frame's length, then its head marker, then its tail marker, stopping at the
 * first fault, and copies the counts between the markers while tracking the largest. The Result
 * carries the Status with the word count and the peak. describe and fault turn a Result into log
 * text and need the same chunkSize that decode was given.
 */
#include "FrameDecoder.h"

#include <QtEndian>

namespace {

// Reads the index-th 16-bit word of the bytes as little-endian, whatever the host's byte order.
quint16 wordAt(const char* data, qsizetype index) {
    return qFromLittleEndian<quint16>(data + 2 * index);
}

} // namespace

FrameDecoder::Result FrameDecoder::decode(const char* data, qsizetype size, int chunkSize,
                                          QVector<quint16>& counts) {
    Result result;
    // words is set before any check so that fault can report it; 11 bytes give 5 words and
    // OddByteCount.
    result.words = size / 2;
    if (size % 2 != 0) {
        result.status = Status::OddByteCount;
        return result;
    }
    // chunkSize 5 needs exactly 10 bytes: the head, three counts and the tail.
    if (chunkSize < 3 || result.words != chunkSize) {
        result.status = Status::WrongLength;
        return result;
    }
    if (wordAt(data, 0) != HEAD_MARKER) {
        result.status = Status::BadHead;
        return result;
    }
    if (wordAt(data, chunkSize - 1) != TAIL_MARKER) {
        result.status = Status::BadTail;
        return result;
    }

    // With chunkSize 5 the counts are words 1 to 3, and the markers at words 0 and 4 are skipped.
    const int pixels = chunkSize - 2;
    counts.resize(pixels);
    quint16* out = counts.data();
    quint16 peak = 0;
    for (int i = 0; i < pixels; ++i) {
        const quint16 value = wordAt(data, i + 1);
        out[i] = value;
        if (value > peak)
            peak = value;
    }
    result.peak = peak;
    result.status = Status::Good;
    return result;
}

FrameDecoder::Result FrameDecoder::decode(const QByteArray& bytes, int chunkSize,
                                          QVector<quint16>& counts) {
    return decode(bytes.constData(), bytes.size(), chunkSize, counts);
}

QString FrameDecoder::describe(const Result& result, int chunkSize) {
    if (result.good())
        return QStringLiteral("Good frame of %1 words").arg(result.words);
    return QStringLiteral("Bad frame: ") + fault(result, chunkSize);
}

QString FrameDecoder::fault(const Result& result, int chunkSize) {
    switch (result.status) {
    case Status::Good:
        return QString();
    case Status::OddByteCount:
        return QStringLiteral("an odd number of bytes (%1 whole words and one byte)")
            .arg(result.words);
    case Status::WrongLength:
        return QStringLiteral("%1 words instead of %2").arg(result.words).arg(chunkSize);
    case Status::BadHead:
        return QStringLiteral("the first word is not the head marker 65534");
    case Status::BadTail:
        return QStringLiteral("the last word is not the tail marker 65535");
    }
    // Reached only for a status value outside the enumerators.
    return QString();
}
