#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <vector>

// The little-endian 16-bit words of a frame, read independently of the program's own decoder.
inline std::vector<quint16> frameWords(const QByteArray& frame) {
    std::vector<quint16> out(static_cast<size_t>(frame.size() / 2));
    for (size_t i = 0; i < out.size(); ++i) {
        const auto low = static_cast<unsigned char>(frame[static_cast<int>(2 * i)]);
        const auto high = static_cast<unsigned char>(frame[static_cast<int>(2 * i + 1)]);
        out[i] = static_cast<quint16>(low | (high << 8));
    }
    return out;
}
