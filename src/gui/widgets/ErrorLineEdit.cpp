/*
 * Read-only blocks typing but still allows selecting and copying.
 */
#include "widgets/ErrorLineEdit.h"

ErrorLineEdit::ErrorLineEdit(QWidget* parent)
    : QLineEdit(parent) {
    setReadOnly(true);
}
