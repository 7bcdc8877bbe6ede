/*
 * A marker that shows only its text. It has no line and no part in auto-scaling, and drawLabel
 * places the text box itself instead of using Qwt's alignment.
 */
#include "widgets/PlotLabel.h"

#include <QPainter>
#include <qwt_text.h>

PlotLabel::PlotLabel(const QString& text, const QColor& colour, const QColor& background,
                     Place place)
    : place_(place) {
    QwtText label(text);
    label.setColor(colour);
    QColor backing = background;
    // An alpha of 210 out of 255 lets a little of what lies behind show through.
    backing.setAlpha(210);
    label.setBackgroundBrush(backing);
    setLabel(label);
    setLabelAlignment(Qt::AlignRight | (place == Place::Below ? Qt::AlignBottom : Qt::AlignTop));
    setSpacing(0);
    setLineStyle(NoLine);
    setItemAttribute(AutoScale, false);
}

void PlotLabel::drawLabel(QPainter* painter, const QRectF& canvasRect, const QPointF& pos) const {
    const QwtText text = label();
    if (text.isEmpty())
        return;
    const QSizeF size = text.textSize(painter->font());
    QRectF rect(QPointF(pos.x(), pos.y()), size);
    // Above puts the box's bottom on the point only when the box fits below the canvas top;
    // otherwise it hangs below.
    if (place_ == Place::Above && pos.y() - size.height() >= canvasRect.top())
        rect.moveBottom(pos.y());
    text.draw(painter, rect);
}
