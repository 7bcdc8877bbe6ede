#pragma once

#include "widgets/RegularButton.h"

// A green push button; the colour comes from the style sheet, which selects the class name.
class GreenButton : public RegularButton {
    Q_OBJECT

public:
    explicit GreenButton(const QString& text = {}, QWidget* parent = nullptr);
};
