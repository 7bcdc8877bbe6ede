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

// The longest texts a real-valued box shows: its bounds with prefix and suffix, and the text it
// shows in place of the minimum.
inline QStringList valueTexts(const QDoubleSpinBox& box) {
    return {box.prefix() + box.textFromValue(box.minimum()) + box.suffix(),
            box.prefix() + box.textFromValue(box.maximum()) + box.suffix(), box.specialValueText()};
}

// A spin box's size that shows each of `texts` whole in the line edit `edit`, with the cursor
// after it: the widest text and the line edit's margins, then the frame and buttons as the box's
// style draws them (measured on `option`, the box's own). Never smaller than `base`.
inline QSize sizeForTexts(const QAbstractSpinBox& box, const QLineEdit& edit,
                          QStyleOptionSpinBox option, const QStringList& texts, QSize base) {
    const QFontMetrics metrics = box.fontMetrics();
    int widest = 0;
    for (const QString& text : texts)
        widest = std::max(widest, metrics.horizontalAdvance(text));
    // A line edit keeps two pixels clear on each side of its text; the cursor takes one more.
    const QMargins margins = edit.textMargins();
    const int text_room = widest + 1 + 2 * 2 + margins.left() + margins.right();
    option.rect = QRect(QPoint(0, 0), base);
    const QRect field =
        box.style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxEditField, &box);
    const int around = base.width() - field.width();
    return {std::max(base.width(), text_room + around), base.height()};
}

} // namespace SpinBoxText
