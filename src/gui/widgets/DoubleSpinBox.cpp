/*
 * Keeps the value out of the open interval. Every stepped or typed value passes through
 * checkValue, which compares it with the value held now to choose the bound to jump to.
 */
#include "widgets/DoubleSpinBox.h"

#include "widgets/SpinBoxText.h"

DoubleSpinBox::DoubleSpinBox(std::pair<double, double> ignored_range, QWidget* parent)
    : QDoubleSpinBox(parent)
    , ignored(ignored_range) {
    // Every acceptable intermediate text is converted (and so checked) while the user types.
    setKeyboardTracking(true);
}

QSize DoubleSpinBox::sizeHint() const {
    return SpinBoxText::sizeForLongestValue(*this, QDoubleSpinBox::sizeHint());
}

QSize DoubleSpinBox::minimumSizeHint() const {
    return sizeHint();
}

double DoubleSpinBox::checkValue(double new_value) const {
    const auto [low, high] = ignored;
    // The comparisons are strict, so low and high themselves are allowed. Example with (0, 1) and
    // 0 held: 0.4 lies inside and is above 0, so the result is 1.
    if (low < new_value && new_value < high)
        return new_value > value() ? high : low;
    return new_value;
}

void DoubleSpinBox::stepBy(int steps) {
    // The proposed value is checked before setValue, so a step never lands inside the interval.
    setValue(checkValue(value() + steps * singleStep()));
    // The text is reselected after each step, so the next key typed replaces the stepped value.
    selectAll();
}

double DoubleSpinBox::valueFromText(const QString& text) const {
    return checkValue(QDoubleSpinBox::valueFromText(text));
}

void DoubleSpinBox::focusOutEvent(QFocusEvent* event) {
    // interpretText converts the text through valueFromText, so the interval check also runs on
    // leaving the box.
    interpretText();
    QDoubleSpinBox::focusOutEvent(event);
}
