/*
 * Supplies the in-place editor for whole-number cells: each edit gets a new frameless spin box
 * limited to the class's range.
 */
#include "views/IntDelegate.h"

#include <QSpinBox>

IntDelegate::IntDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

QWidget* IntDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    static_cast<void>(option);
    static_cast<void>(index);
    auto* editor = new QSpinBox(parent);
    editor->setFrame(false);
    editor->setRange(MINIMUM, MAXIMUM);
    return editor;
}
