#pragma once

#include "widgets/RegularButton.h"

// A blue push button; the colour comes from the style sheet, which selects the class name.
class BlueButton : public RegularButton {
    Q_OBJECT

public:
    explicit BlueButton(const QString& text = {}, QWidget* parent = nullptr);
};
