/*
 * A CheckButton with no text and a 30 pixel icon; it shows no icon until one is set from outside.
 */
#include "widgets/DeviceButton.h"

DeviceButton::DeviceButton(QWidget* parent)
    : CheckButton(QString(), parent) {
    setIconSize(QSize(30, 30));
}
