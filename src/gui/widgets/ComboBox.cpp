/*
 * The signal is emitted before the base class opens the list, so connected slots can refill it
 * first.
 */
#include "widgets/ComboBox.h"

ComboBox::ComboBox(QWidget* parent)
    : QComboBox(parent) {}

void ComboBox::showPopup() {
    emit popupAboutToBeShown();
    QComboBox::showPopup();
}
