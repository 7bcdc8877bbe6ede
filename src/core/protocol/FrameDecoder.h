#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

// Turns the bytes of one binary frame into pixel counts. A frame is `chunkSize` little-endian
// 16-bit words: the head marker 65534, the counts of the pixels in order, the tail marker 65535.
// The markers are recognised by position only, so counts of 65534 or 65535 between them are
// legal. Decoding allocates nothing but the counts vector, whose buffer is reused when the caller
// passes the same (unshared) vector again.
class FrameDecoder {
public:
    static constexpr quint16 HEAD_MARKER = 0xFFFE;
    static constexpr quint16 TAIL_MARKER = 0xFFFF;

    enum class Status { Good, OddByteCount, WrongLength, BadHead, BadTail };

    struct Result {
        Status status = Status::WrongLength;
        qsizetype words = 0; // whole 16-bit words in the bytes given
        quint16 peak = 0;    // the largest count of a good frame
        bool good() const { return status == Status::Good; }
    };

    // Checks the frame and, when it is good, writes its chunkSize - 2 counts into `counts`
    // (resized to fit). `counts` is left untouched for a bad frame. A chunkSize below 3 (no room
    // for a count) never gives a good frame.
    static Result decode(const char* data, qsizetype size, int chunkSize, QVector<quint16>& counts);
    static Result decode(const QByteArray& bytes, int chunkSize, QVector<quint16>& counts);

    // One line for the log: what was wrong with a frame ("Bad frame: " and its fault).
    static QString describe(const Result& result, int chunkSize);
    // What is wrong with a bad frame ("the last word is not the tail marker 65535"); empty for a
    // good one.
    static QString fault(const Result& result, int chunkSize);
};
