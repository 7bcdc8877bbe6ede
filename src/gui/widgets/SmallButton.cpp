/*
 * A blue button with no text and a 15 pixel icon. Both size hints are BlueButton's, passed through
 * SquareSize::square.
 */
#include "widgets/SmallButton.h"

#include "widgets/SquareSize.h"

SmallButton::SmallButton(QWidget* parent)
    : BlueButton(QString(), parent) {
    setIconSize(QSize(15, 15));
}

QSize SmallButton::sizeHint() const {
    return SquareSize::square(BlueButton::sizeHint());
}

QSize SmallButton::minimumSizeHint() const {
    return SquareSize::square(BlueButton::minimumSizeHint());
}
