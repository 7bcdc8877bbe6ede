/*
 * Shows the pointing-hand cursor whenever the mouse is over the button.
 */
#include "widgets/RegularButton.h"

RegularButton::RegularButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {
    setCursor(Qt::PointingHandCursor);
}
