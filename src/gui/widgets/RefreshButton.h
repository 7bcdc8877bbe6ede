#pragma once

#include "widgets/BlueButton.h"

// A square blue icon button for refreshing, with a 15 pixel icon.
class RefreshButton : public BlueButton {
    Q_OBJECT

public:
    explicit RefreshButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
