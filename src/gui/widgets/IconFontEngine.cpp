/*
 * Draws one glyph outline either straight into a rectangle or into a cached pixmap. pixmap()
 * renders through paint() onto a transparent image and keeps the result in the shared pixmap
 * cache. Its cache key is the name, the mode's fill colour and the size, so a repeated request
 * reuses one bitmap. paint() fits the design box into the rectangle and fills the outline with
 * colorFor(mode).
 */
#include "widgets/IconFontEngine.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>

namespace {

// How much of the colour's opacity a disabled icon keeps.
constexpr qreal disabledOpacity = 0.45;

} // namespace

IconFontEngine::IconFontEngine(const QString& name, const QPainterPath& glyph, const QRectF& box,
                               const QColor& color)
    : name_(name)
    , glyph_(glyph)
    , box_(box)
    , color_(color) {}

void IconFontEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
                           QIcon::State state) {
    Q_UNUSED(state)
    if (rect.isEmpty() || box_.width() <= 0 || box_.height() <= 0)
        return;
    // The smaller ratio keeps the whole box inside: a 40×20 box in a 16×16 rectangle gives
    // min(0.4, 0.8) = 0.4, so the glyph spans 16×8, centred vertically.
    const qreal scale = std::min(rect.width() / box_.width(), rect.height() / box_.height());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    // Read these three steps bottom-up: the box centre moves to the origin, is scaled, then moves
    // to the rectangle's centre.
    painter->translate(QRectF(rect).center());
    painter->scale(scale, scale);
    painter->translate(-box_.center());
    painter->fillPath(glyph_, colorFor(mode));
    painter->restore();
}

QPixmap IconFontEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) {
    if (size.isEmpty())
        return QPixmap();
    // The fill colour goes in as eight hex digits of ARGB, so a disabled icon and each colour get
    // their own entry; the state is left out because drawing ignores it.
    const QString cacheKey = QStringLiteral("IconFontEngine:%1:%2:%3x%4")
                                 .arg(name_)
                                 .arg(colorFor(mode).rgba(), 8, 16, QLatin1Char('0'))
                                 .arg(size.width())
                                 .arg(size.height());
    QPixmap cached;
    if (QPixmapCache::find(cacheKey, &cached))
        return cached;

    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The painter has to finish before the image is converted, so it lives in its own scope.
        QPainter painter(&image);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
    }
    QPixmap result = QPixmap::fromImage(image);
    QPixmapCache::insert(cacheKey, result);
    return result;
}

QIconEngine* IconFontEngine::clone() const {
    return new IconFontEngine(*this);
}

QString IconFontEngine::key() const {
    return QStringLiteral("IconFontEngine");
}

QString IconFontEngine::iconName() const {
    return name_;
}

QColor IconFontEngine::colorFor(QIcon::Mode mode) const {
    if (mode != QIcon::Disabled)
        return color_;
    // Opaque red (255,0,0) gives qGray 87, so a disabled red icon is (87,87,87) at 45% of the
    // original alpha.
    const int grey = qGray(color_.rgb());
    QColor faded(grey, grey, grey);
    faded.setAlphaF(color_.alphaF() * disabledOpacity);
    return faded;
}
