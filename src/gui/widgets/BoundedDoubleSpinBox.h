#pragma once

#include <QDoubleSpinBox>

// A real-valued spin box that lets out-of-range numbers be typed and clamps them when editing
// ends: with the range 0.05 to 10000, typing 0.01 gives 0.05. Text that is not a number the box
// can show (including one with more decimals than the box has) is judged as the ordinary spin box
// judges it, and falls back to the previous value.
class BoundedDoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit BoundedDoubleSpinBox(QWidget* parent = nullptr);

    // Wide enough for its longest value ("10000.00") in its font, focused or not.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QValidator::State validate(QString& text, int& pos) const override;
    // Replaces an out-of-range number (between prefix and suffix) by the nearest bound.
    void fixup(QString& input) const override;

private:
    bool readNumber(const QString& text, double* number) const;
};
