#pragma once

#include <QDoubleSpinBox>

// A display setting from 0 to 10, in steps of 0.001.
class DisplaySpin : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit DisplaySpin(QWidget* parent = nullptr);
};
