#pragma once

#include "widgets/RedButton.h"

// A square red icon button for deleting the selected option, with a 15 pixel icon.
class DeleteButton : public RedButton {
    Q_OBJECT

public:
    explicit DeleteButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};
