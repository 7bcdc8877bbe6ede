#pragma once

#include <QDoubleSpinBox>

// A voltage rate from 10 to 1000 in whole steps, 100 at first.
class VoltRateSpin : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit VoltRateSpin(QWidget* parent = nullptr);
};
