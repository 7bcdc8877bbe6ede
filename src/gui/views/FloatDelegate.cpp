/*
 * Supplies the in-place editor for decimal cells: each edit gets a new frameless spin box limited
 * by the class's range and decimal constants.
 */
#include "views/FloatDelegate.h"

#include <QDoubleSpinBox>

FloatDelegate::FloatDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

QWidget* FloatDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    static_cast<void>(option);
    static_cast<void>(index);
    auto* editor = new QDoubleSpinBox(parent);
    editor->setFrame(false);
    editor->setDecimals(DECIMALS);
    editor->setRange(MINIMUM, MAXIMUM);
    return editor;
}
