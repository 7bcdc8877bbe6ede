#pragma once

#include <QSpinBox>

// An integer spin box whose minimum is 1.
class MinOneSpinBox : public QSpinBox {
    Q_OBJECT

public:
    explicit MinOneSpinBox(QWidget* parent = nullptr);
};
