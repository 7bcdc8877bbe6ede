/*
 * Adds nothing to QFrame but a class name that style sheets can select.
 */
#include "widgets/PanelFrame.h"

PanelFrame::PanelFrame(QWidget* parent)
    : QFrame(parent) {}
