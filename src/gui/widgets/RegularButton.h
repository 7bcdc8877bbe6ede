#pragma once

#include <QPushButton>

// A push button showing the pointing-hand cursor; the base of the kit's coloured buttons.
class RegularButton : public QPushButton {
    Q_OBJECT

public:
    explicit RegularButton(const QString& text = {}, QWidget* parent = nullptr);
};
