#pragma once

#include <QSize>
#include <algorithm>

// Size helper for the kit's square icon buttons.
namespace SquareSize {

// The smallest square that holds the given size.
inline QSize square(const QSize& size) {
    const int side = std::max(size.width(), size.height());
    return QSize(side, side);
}

} // namespace SquareSize
