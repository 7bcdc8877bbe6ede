#pragma once

#include <QSpinBox>

// An integer spin box that lets out-of-range numbers be typed and clamps them when editing ends:
// typing 150 into a box of range 2 to 100 gives 100, typing 1 gives 2. Text that is not a number
// is judged as the ordinary spin box judges it, and falls back to the previous value.
class BoundedSpinBox : public QSpinBox {
    Q_OBJECT

public:
    explicit BoundedSpinBox(QWidget* parent = nullptr);

    QValidator::State validate(QString& text, int& pos) const override;
    // Replaces an out-of-range number (between prefix and suffix) by the nearest bound.
    void fixup(QString& input) const override;

private:
    bool readNumber(const QString& text, int* number) const;
};
