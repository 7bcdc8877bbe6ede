/*
 * Clamps typed integers in two stages. validate accepts in-range numbers and marks out-of-range
 * ones Intermediate, so the text stays. When editing ends on that text, fixup replaces the number
 * with the nearest bound, keeping the prefix and suffix.
 */
#include "widgets/BoundedSpinBox.h"

#include "widgets/SpinBoxText.h"

#include <algorithm>

BoundedSpinBox::BoundedSpinBox(QWidget* parent)
    : QSpinBox(parent) {}

bool BoundedSpinBox::readNumber(const QString& text, int* number) const {
    const QString body = SpinBoxText::stripAffixes(text, prefix(), suffix());
    // The number is read in the box's locale; ok stays false for anything that is not a whole
    // number, such as an empty body.
    bool ok = false;
    *number = locale().toInt(body, &ok);
    return ok;
}

QValidator::State BoundedSpinBox::validate(QString& text, int& pos) const {
    int number = 0;
    if (!readNumber(text, &number))
        return QSpinBox::validate(text, pos);
    // Out of range stays Intermediate, so the keystroke is kept and fixup clamps it later.
    return number >= minimum() && number <= maximum() ? QValidator::Acceptable
                                                      : QValidator::Intermediate;
}

void BoundedSpinBox::fixup(QString& input) const {
    int number = 0;
    // Text that is not a number is left as it was for QSpinBox::fixup.
    if (readNumber(input, &number))
        input = prefix() + textFromValue(std::clamp(number, minimum(), maximum())) + suffix();
    QSpinBox::fixup(input);
}
