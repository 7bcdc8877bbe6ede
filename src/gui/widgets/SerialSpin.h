#pragma once

#include <QSpinBox>

// A serial number of a product, 1 to 9999, shown as the product name, "-" and four digits
// ("P-0007").
class SerialSpin : public QSpinBox {
    Q_OBJECT

public:
    explicit SerialSpin(const QString& product, int initnumber = 1, QWidget* parent = nullptr);

protected:
    QString textFromValue(int value) const override;
};
