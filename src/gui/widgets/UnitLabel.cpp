/*
 * Creates unit labels that take any spare room in both directions.
 */
#include "widgets/UnitLabel.h"

UnitLabel::UnitLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}
