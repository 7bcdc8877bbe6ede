#pragma once

#include "widgets/BlueButton.h"

// A square blue icon button for saving, with a 20 pixel icon.
class SaveButton : public BlueButton {
    Q_OBJECT

public:
    explicit SaveButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
