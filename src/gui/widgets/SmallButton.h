#pragma once

#include "widgets/BlueButton.h"

// A small square blue icon button, with a 15 pixel icon.
class SmallButton : public BlueButton {
    Q_OBJECT

public:
    explicit SmallButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
