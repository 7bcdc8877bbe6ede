#pragma once

#include <QLCDNumber>

// A seven-digit output display with flat segments, expanding in both directions; it shows "---.---"
// until a value arrives.
class OutputLCD : public QLCDNumber {
    Q_OBJECT

public:
    explicit OutputLCD(QWidget* parent = nullptr);
};
