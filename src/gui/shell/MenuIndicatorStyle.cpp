/*
 * Draws Fusion's check-box indicator first, then adds an outline in the palette's Mid colour, but
 * only for indicators painted inside a QMenu; every other primitive and widget keeps Fusion's
 * drawing unchanged.
 */
#include "MenuIndicatorStyle.h"

#include <QMenu>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>

MenuIndicatorStyle::MenuIndicatorStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

void MenuIndicatorStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (element != PE_IndicatorCheckBox || !qobject_cast<const QMenu*>(widget))
        return;
    // Over Fusion's own outline, on the same half-pixel grid.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->translate(0.5, 0.5);
    painter->setPen(option->palette.color(QPalette::Mid));
    painter->setBrush(Qt::NoBrush);
    // Shrinking the rectangle by one pixel keeps the outline's right and bottom edges inside
    // option->rect.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
}
