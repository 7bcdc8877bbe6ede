/*
 * A red icon-only button whose preferred and minimum sizes are made square from RedButton's hints.
 */
#include "widgets/DeleteButton.h"

#include "widgets/SquareSize.h"

DeleteButton::DeleteButton(QWidget* parent)
    : RedButton(QString(), parent) {
    setIconSize(QSize(15, 15));
    setToolTip(QStringLiteral("Delete the currently selected option"));
}

// Both hints go through SquareSize::square, so the button keeps one shape at its preferred and at
// its minimum size.
QSize DeleteButton::sizeHint() const {
    return SquareSize::square(RedButton::sizeHint());
}

QSize DeleteButton::minimumSizeHint() const {
    return SquareSize::square(RedButton::minimumSizeHint());
}
