#pragma once

#include <QDoubleSpinBox>
#include <utility>

// A real-valued spin box that skips an open interval (low, high): values strictly between the two
// bounds are never held; low and high themselves are. A value that would fall inside the interval
// jumps to the bound in the direction of the change, whether it comes from stepping or from typed
// text. Typed text is judged each time the box converts it, against the value held at that
// moment: while typing (keyboard tracking), and again when editing ends, by Return or by leaving
// the box. Typing 0.4 into a box holding 0 with the interval (0, 1) therefore jumps to 1 at the
// "4" and ends at 0.
class DoubleSpinBox : public QDoubleSpinBox {
    Q_OBJECT

public:
    explicit DoubleSpinBox(std::pair<double, double> ignored_range, QWidget* parent = nullptr);

    // The allowed value for a proposed one: high when it lies inside the interval above the held
    // value, low when inside the interval at or below it, the proposed value otherwise.
    double checkValue(double new_value) const;

    // Wide enough for its longest value in its font, focused or not.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    void stepBy(int steps) override;
    double valueFromText(const QString& text) const override;

    std::pair<double, double> ignoredRange() const { return ignored; }

protected:
    // Leaving the box ends editing as Return does: the text is judged once more.
    void focusOutEvent(QFocusEvent* event) override;

private:
    const std::pair<double, double> ignored;
};
