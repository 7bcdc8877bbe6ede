/*
 * Paints its own pixmap rather than using QLabel's. sizeHint() asks for the image's logical size
 * plus the frame, and paintEvent() draws the frame and then the image, scaled and centred.
 */
#include "widgets/Logo.h"

#include <QPainter>

Logo::Logo(const QPixmap& image, QWidget* parent)
    : QLabel(parent)
    , image_(image) {
    setFrameShape(QFrame::StyledPanel);
    setAlignment(Qt::AlignCenter);
    // The picture scales down with the label, so it must not dictate a minimum size.
    setMinimumSize(1, 1);
}

void Logo::setImage(const QPixmap& image) {
    image_ = image;
    // The size hint depends on the image, so layouts are told before the repaint.
    updateGeometry();
    update();
}

QSize Logo::sizeHint() const {
    if (image_.isNull())
        return QLabel::sizeHint();
    const int frame = 2 * frameWidth();
    // A 200×100 image at ratio 2 asks for 100×50, plus twice the frame width.
    return image_.size() / image_.devicePixelRatio() + QSize(frame, frame);
}

void Logo::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event); // the panel frame
    if (image_.isNull())
        return;
    const QRect area = contentsRect();
    const QPixmap scaled = image_.scaled(area.size() * devicePixelRatioF(), Qt::KeepAspectRatio,
                                         Qt::SmoothTransformation);
    QPainter painter(this);
    const QSizeF shown = QSizeF(scaled.size()) / devicePixelRatioF();
    const QPointF corner(area.x() + (area.width() - shown.width()) / 2.0,
                         area.y() + (area.height() - shown.height()) / 2.0);
    painter.drawPixmap(QRectF(corner, shown), scaled, QRectF(scaled.rect()));
}
