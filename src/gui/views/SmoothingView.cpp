#include "views/SmoothingView.h"

#include "widgets/BoundedSpinBox.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>

SmoothingView::SmoothingView(QWidget* parent)
    : QGroupBox(QStringLiteral("Smoothing"), parent) {
    setObjectName(QStringLiteral("smoothing_view"));
    setCheckable(true);

    point_spinbox = new BoundedSpinBox(this);
    point_spinbox->setObjectName(QStringLiteral("point_spinbox"));
    point_spinbox->setRange(MIN_POINTS, MAX_POINTS);
    point_spinbox->setValue(DEFAULT_POINTS);
    // A two-digit number smooths once, when the typing is finished.
    point_spinbox->setKeyboardTracking(false);

    order_spinbox = new BoundedSpinBox(this);
    order_spinbox->setObjectName(QStringLiteral("order_spinbox"));
    order_spinbox->setRange(MIN_ORDER, MAX_ORDER);
    order_spinbox->setValue(DEFAULT_ORDER);
    order_spinbox->setKeyboardTracking(true);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Data Points:"), this), 0, 0);
    grid->addWidget(point_spinbox, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Polynomial:"), this), 1, 0);
    grid->addWidget(order_spinbox, 1, 1);

    // Connected first, so that the order is lowered before anything else hears of new points.
    connect(point_spinbox, QOverload<int>::of(&QSpinBox::valueChanged), this,
            &SmoothingView::setOrderMax);
    setOrderMax();

    // The group disables its children while unchecked.
    setChecked(false);
}

std::pair<int, int> SmoothingView::smoothingParameters() const {
    return {point_spinbox->value(), order_spinbox->value()};
}

void SmoothingView::setOrderMax() {
    const int maximum = std::min(point_spinbox->value() - 1, MAX_ORDER);
    order_spinbox->setMaximum(std::max(maximum, MIN_ORDER));
}
