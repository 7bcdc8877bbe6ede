#pragma once

#include <QProxyStyle>

// The "Fusion" style, with the check boxes of checkable menu items outlined in the palette's Mid
// colour. Fusion fills them with Base and outlines them in a shade of Window: on the dark theme's
// menu background (Base, a touch lighter) an unchecked item showed no box at all.
class MenuIndicatorStyle : public QProxyStyle {
public:
    MenuIndicatorStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};
