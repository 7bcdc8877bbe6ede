/*
 * Checks a stored window frame against each screen in turn and leaves it where it is when enough
 * of it overlaps one screen. Otherwise the frame is shrunk to the first screen's size and centred
 * there.
 */
#include "app/WindowPlacement.h"

#include <algorithm>
#include <cstdint>

namespace {

// The length of [a0, a0 + alen) within [b0, b0 + blen), in 64 bits.
std::int64_t overlap(std::int64_t a0, std::int64_t alen, std::int64_t b0, std::int64_t blen) {
    // The coordinates are 64-bit, so a point near INT_MAX plus a width cannot overflow.
    return std::max<std::int64_t>(0, std::min(a0 + alen, b0 + blen) - std::max(a0, b0));
}

} // namespace

QRect WindowPlacement::onScreen(const QPoint& position, const QSize& stored,
                                const QVector<QRect>& screens) {
    if (screens.isEmpty())
        return QRect(position, stored);
    const QRect& first = screens.first();
    const QSize size = stored.isEmpty() ? first.size() : stored;
    const std::int64_t least_width = std::min(size.width(), MIN_SHOWN_WIDTH);
    const std::int64_t least_height = std::min(size.height(), MIN_SHOWN_HEIGHT);
    for (const QRect& screen : screens) {
        const std::int64_t across = overlap(position.x(), size.width(), screen.x(), screen.width());
        const std::int64_t down = overlap(position.y(), size.height(), screen.y(), screen.height());
        if (across >= least_width && down >= least_height)
            return QRect(position, size);
    }
    // E.g. an 800x600 frame at (3000, 100) with one 1920x1080 screen at the origin overlaps 0
    // across. It keeps its size and moves to (560, 240).
    const QSize fitted = size.boundedTo(first.size());
    const QPoint offset((first.width() - fitted.width()) / 2,
                        (first.height() - fitted.height()) / 2);
    return QRect(first.topLeft() + offset, fitted);
}
