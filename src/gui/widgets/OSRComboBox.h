#pragma once

#include <QComboBox>

// The choice of an oversampling ratio: the powers of two from 128 to 32768, 2048 selected.
class OSRComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit OSRComboBox(QWidget* parent = nullptr);
};
