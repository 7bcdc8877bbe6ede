#include "widgets/BoundedDoubleSpinBox.h"

#include "widgets/SpinBoxText.h"

#include <algorithm>

BoundedDoubleSpinBox::BoundedDoubleSpinBox(QWidget* parent)
    : QDoubleSpinBox(parent) {}

QSize BoundedDoubleSpinBox::sizeHint() const {
    return SpinBoxText::sizeForLongestValue(*this, QDoubleSpinBox::sizeHint());
}

QSize BoundedDoubleSpinBox::minimumSizeHint() const {
    return sizeHint();
}

bool BoundedDoubleSpinBox::readNumber(const QString& text, double* number) const {
    const QString body = SpinBoxText::stripAffixes(text, prefix(), suffix());
    const QLocale loc = locale();
    // Only plain decimal notation with no more decimals than the box shows counts as a number;
    // anything else is left to the ordinary spin box rules.
    if (body.contains(loc.exponential(), Qt::CaseInsensitive))
        return false;
    const int point = body.indexOf(loc.decimalPoint());
    if (point >= 0 && body.size() - point - 1 > decimals())
        return false;
    bool ok = false;
    *number = loc.toDouble(body, &ok);
    return ok;
}

QValidator::State BoundedDoubleSpinBox::validate(QString& text, int& pos) const {
    double number = 0.0;
    if (!readNumber(text, &number))
        return QDoubleSpinBox::validate(text, pos);
    // Out of range stays Intermediate, so the keystroke is kept and fixup clamps it later.
    return number >= minimum() && number <= maximum() ? QValidator::Acceptable
                                                      : QValidator::Intermediate;
}

void BoundedDoubleSpinBox::fixup(QString& input) const {
    double number = 0.0;
    if (readNumber(input, &number))
        input = prefix() + textFromValue(std::clamp(number, minimum(), maximum())) + suffix();
    QDoubleSpinBox::fixup(input);
}
