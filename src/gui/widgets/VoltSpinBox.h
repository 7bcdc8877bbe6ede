#pragma once

#include <QDoubleSpinBox>

// A voltage from -10 to 10, in steps of 0.001.
class VoltSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit VoltSpinBox(QWidget* parent = nullptr);
};
