#pragma once

#include "widgets/RegularButton.h"

// A checkable push button.
class CheckButton : public RegularButton {
    Q_OBJECT

public:
    explicit CheckButton(const QString& text = {}, QWidget* parent = nullptr);
};
