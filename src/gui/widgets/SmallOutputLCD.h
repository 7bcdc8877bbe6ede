#pragma once

#include <QLCDNumber>

// A small seven-digit output display with flat segments, expanding in both directions; it shows
// "---.---" until a value arrives.
class SmallOutputLCD : public QLCDNumber {
    Q_OBJECT

public:
    explicit SmallOutputLCD(QWidget* parent = nullptr);
};
