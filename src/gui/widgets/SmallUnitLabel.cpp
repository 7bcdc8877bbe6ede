/*
 * A label that expands both ways to take up spare layout space.
 */
#include "widgets/SmallUnitLabel.h"

SmallUnitLabel::SmallUnitLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}
