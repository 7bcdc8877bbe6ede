/*
 * A blue button with no text, a 20 pixel icon and a "Save Data" tool tip. Both size hints pass
 * through SquareSize::square.
 */
#include "widgets/SaveButton.h"

#include "widgets/SquareSize.h"

SaveButton::SaveButton(QWidget* parent)
    : BlueButton(QString(), parent) {
    setIconSize(QSize(20, 20));
    setToolTip(QStringLiteral("Save Data"));
}

QSize SaveButton::sizeHint() const {
    return SquareSize::square(BlueButton::sizeHint());
}

QSize SaveButton::minimumSizeHint() const {
    return SquareSize::square(BlueButton::minimumSizeHint());
}
