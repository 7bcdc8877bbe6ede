#pragma once

#include <QDoubleSpinBox>

// A size from 1 to 600, in steps of 0.01.
class SizeSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit SizeSpinBox(QWidget* parent = nullptr);
};
