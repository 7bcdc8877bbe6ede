#pragma once

#include <QGroupBox>

#include <utility>

class BoundedSpinBox;

// The "Smoothing" panel: its check state switches smoothing on and off; the points box sets the
// filter window and the order box the polynomial degree. The order always stays below the number
// of points and never exceeds 9. The boxes are disabled while the panel is unchecked.
class SmoothingView : public QGroupBox {
    Q_OBJECT

public:
    static constexpr int DEFAULT_POINTS = 20;
    static constexpr int MIN_POINTS = 2;
    static constexpr int MAX_POINTS = 100;
    static constexpr int DEFAULT_ORDER = 2;
    static constexpr int MIN_ORDER = 1;
    static constexpr int MAX_ORDER = 9;

    explicit SmoothingView(QWidget* parent = nullptr);

    // (points, order) as the boxes show them.
    std::pair<int, int> smoothingParameters() const;
    // Lowers (or raises) the order box's maximum to the smaller of points - 1 and 9; an order
    // above the new maximum drops to it.
    void setOrderMax();

    BoundedSpinBox* point_spinbox = nullptr;
    BoundedSpinBox* order_spinbox = nullptr;
};
