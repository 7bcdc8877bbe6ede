/*
 * A blue button with no text and a 15 pixel icon. Both size hints are BlueButton's, passed through
 * SquareSize::square.
 */
#include "widgets/RefreshButton.h"

#include "widgets/SquareSize.h"

RefreshButton::RefreshButton(QWidget* parent)
    : BlueButton(QString(), parent) {
    setIconSize(QSize(15, 15));
}

QSize RefreshButton::sizeHint() const {
    return SquareSize::square(BlueButton::sizeHint());
}

QSize RefreshButton::minimumSizeHint() const {
    return SquareSize::square(BlueButton::minimumSizeHint());
}
