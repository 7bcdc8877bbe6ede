/*
 * Adds nothing to QToolBar but its own class name.
 */
#include "widgets/ToolBar.h"

ToolBar::ToolBar(QWidget* parent)
    : QToolBar(parent) {}
