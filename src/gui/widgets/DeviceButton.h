#pragma once

#include "widgets/CheckButton.h"

// A checkable icon button switching a device on and off (the icon's On and Off forms), with a
// 30 pixel icon.
class DeviceButton : public CheckButton {
    Q_OBJECT

public:
    explicit DeviceButton(QWidget* parent = nullptr);
};
