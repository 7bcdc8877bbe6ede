#pragma once

#include "widgets/RegularButton.h"

// A red push button; the colour comes from the style sheet, which selects the class name.
class RedButton : public RegularButton {
    Q_OBJECT

public:
    explicit RedButton(const QString& text = {}, QWidget* parent = nullptr);
};
