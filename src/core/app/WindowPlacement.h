#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

// Where a top-level window goes, given the available areas of the screens. A stored frame that
// shows enough of itself on some screen to be grabbed and moved stays where it is; one off every
// screen (a monitor unplugged, a settings store from another desk, a hostile value) is shrunk to
// fit the first screen and centred on it.
class WindowPlacement {
public:
    // This much of the frame (or all of a smaller one) must lie on one screen.
    static constexpr int MIN_SHOWN_WIDTH = 100;
    static constexpr int MIN_SHOWN_HEIGHT = 30;

    // `screens` lists the available areas, the primary screen first. The stored point and size
    // may be any integers (they are worked with without overflow). With no screen the frame is
    // returned as stored; a size that is not positive is taken as the first screen's size.
    static QRect onScreen(const QPoint& position, const QSize& size, const QVector<QRect>& screens);
};
