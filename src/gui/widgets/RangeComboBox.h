#pragma once

#include <QComboBox>

// The choice of a current range, from 150 mA down to 20 μA.
class RangeComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit RangeComboBox(QWidget* parent = nullptr);
};
