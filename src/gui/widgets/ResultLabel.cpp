/*
 * Adds nothing to QLabel but a class name that style sheets can select.
 */
#include "widgets/ResultLabel.h"

ResultLabel::ResultLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {}
