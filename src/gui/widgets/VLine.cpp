/*
 * Draws a sunken vertical line as a frame, for separating widgets.
 */
#include "widgets/VLine.h"

VLine::VLine(QWidget* parent)
    : QFrame(parent) {
    setFrameShape(QFrame::VLine);
    setFrameShadow(QFrame::Sunken);
}
