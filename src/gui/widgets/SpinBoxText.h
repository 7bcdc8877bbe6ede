#pragma once

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>

// Text helpers shared by the spin boxes that read their own text.
namespace SpinBoxText {

// The text between the box's prefix and suffix, without surrounding blanks.
inline QString stripAffixes(const QString& text, const QString& prefix, const QString& suffix) {
    QString body = text;
    if (!prefix.isEmpty() && body.startsWith(prefix))
        body.remove(0, prefix.size());
    if (!suffix.isEmpty() && body.endsWith(suffix))
        body.chop(suffix.size());
    return body.trimmed();
}

// The size of a real-valued box that shows its longest values whole (its bounds with prefix
// and suffix, and the text shown in place of the minimum), focused or not: the widest text, the
// cursor after it and the line edit's margins, then the frame and buttons as the box's style
// draws them around its edit field. Never smaller than `base`.
inline QSize sizeForLongestValue(const QDoubleSpinBox& box, QSize base) {
    const QFontMetrics metrics = box.fontMetrics();
    int widest = 0;
    for (const QString& text :
         {box.prefix() + box.textFromValue(box.minimum()) + box.suffix(),
          box.prefix() + box.textFromValue(box.maximum()) + box.suffix(), box.specialValueText()})
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // A line edit keeps two pixels clear on each side of its text; the cursor takes one more.
    int text_room = widest + 1 + 2 * 2;
    if (const auto* edit = box.findChild<const QLineEdit*>()) {
        const QMargins margins = edit->textMargins();
        text_room += margins.left() + margins.right();
    }
    QStyleOptionSpinBox option;
    option.initFrom(&box);
    option.rect = QRect(QPoint(0, 0), base);
    option.frame = box.hasFrame();
    option.buttonSymbols = box.buttonSymbols();
    option.subControls = QStyle::SC_SpinBoxFrame | QStyle::SC_SpinBoxEditField;
    if (box.buttonSymbols() != QAbstractSpinBox::NoButtons)
        option.subControls |= QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    const QRect field =
        box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &box);
    const int around = base.width() - field.width();
    return {std::max(base.width(), text_room + around), base.height()};
}

} // namespace SpinBoxText
