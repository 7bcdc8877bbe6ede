#pragma once

#include <QDoubleSpinBox>

// A current setting, -150 to 150 with 2 decimals in whole steps, whose range follows the chosen
// current range (the index of a range choice, counted from 1).
class CurrentSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit CurrentSpinBox(QWidget* parent = nullptr);

    // 1: +-150, 2 decimals, value 100; 2 or 5: +-20, 3 decimals, value 10; 3: +-2000, 1 decimal,
    // value 1000; 4: +-200, 2 decimals, value 100. Any other index changes nothing.
    void setCurrentRange(int irange);

private:
    void configure(double limit, int decimal_places, double initial);
};
