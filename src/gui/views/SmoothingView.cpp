#include "views/SmoothingView.h"

SmoothingView::SmoothingView(QWidget* parent)
    : QGroupBox(QStringLiteral("Smoothing"), parent) {
    setObjectName(QStringLiteral("smoothing_view"));
    setCheckable(true);
    setChecked(false);
    setMinimumWidth(150);
}
