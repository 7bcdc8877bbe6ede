#pragma once

#include <QColor>
#include <QIconEngine>
#include <QPainterPath>
#include <QRectF>
#include <QString>

// Draws one icon font glyph in one colour at whatever size is asked for. The glyph is kept as an
// outline, so a 20 pixel tool bar icon and its hi-dpi double are both drawn from the vectors
// rather than scaled from a bitmap. The disabled mode is drawn in a faded grey of the same
// lightness; the other modes and both states use the colour as given.
class IconFontEngine : public QIconEngine {
public:
    // glyph: the outline, in the same units as box; box: the glyph's design cell (its advance
    // width and the font's ascent plus descent), which is fitted into and centred in the target
    // rectangle so that icons of one set share a size and a baseline.
    IconFontEngine(const QString& name, const QPainterPath& glyph, const QRectF& box,
                   const QColor& color);

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;
    QString key() const override;
    QString iconName() const override;

    // The colour the glyph is filled with in this mode.
    QColor colorFor(QIcon::Mode mode) const;

private:
    QString name_;
    QPainterPath glyph_;
    QRectF box_;
    QColor color_;
};
