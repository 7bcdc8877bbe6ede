#pragma once

#include "app/RateLimiter.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

class QwtPlot;

// The pointer's wavelength and value on a plot: over the canvas both, over the x or the y axis
// only that axis's one. Follows the pointer at most MAX_UPDATES_PER_SECOND, always showing the
// latest position; a position outside the canvas along a shown coordinate shows nothing.
class PointerReadout : public QObject {
    Q_OBJECT

public:
    static constexpr int MAX_UPDATES_PER_SECOND = 60;
    // Receives the texts to show; no value for a coordinate the position does not give.
    using Show =
        std::function<void(const std::optional<QString>& x, const std::optional<QString>& y)>;

    // Watches the plot's canvas and its bottom and left axes.
    PointerReadout(QwtPlot* plot, Show show, QObject* parent = nullptr);

    // Shows both coordinates of a canvas position at once.
    void pointerAt(const QPoint& canvas_position);

    // "X: 546.07 nm" and "Y: 812.25".
    static QString xPositionText(double x);
    static QString yPositionText(double y);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showPosition(const QPoint& canvas_position, bool x, bool y);

    QwtPlot* const plot_;
    const Show show_;
    QPoint position_;
    bool x_ = true;
    bool y_ = true;
    RateLimiter limiter_;
};
