/*
 * Paints and animates an on/off switch. The offset property holds the handle's centre x; endOffset
 * derives it from the state and the width, and either jumpToEnd or a QPropertyAnimation on offset
 * moves the handle there. Painting uses the colour sets chosen by updateTheme. A mouse release
 * animates from the old offset, while toggled, setChecked and resizes place the handle at once.
 */
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <algorithm>

namespace {

constexpr int animation_ms = 120;

} // namespace

ToggleSwitch::ToggleSwitch(QWidget* parent, int track_radius, int handle_radius,
                           const QString& true_text, const QString& false_text)
    : QAbstractButton(parent)
    , _track_radius(track_radius)
    , _handle_radius(handle_radius)
    , _margin(std::max(0, handle_radius - track_radius))
    , _base_offset(std::max(handle_radius, track_radius))
    , _offset(_base_offset)
    , _true_text(true_text)
    , _false_text(false_text)
    , _animation(new QPropertyAnimation(this, "offset", this)) {
    setCheckable(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    _animation->setDuration(animation_ms);
    // State changes that do not come from a mouse release (keyboard, toggle(), button groups)
    // move the handle at once; mouseReleaseEvent starts its animation after this has run.
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::jumpToEnd);
    updateTheme();
}

void ToggleSwitch::setOffset(int value) {
    _offset = value;
    update();
}

QSize ToggleSwitch::sizeHint() const {
    // With the defaults t 10 and h 8 the margin is 0, giving 40 by 20: a track twice as long as it
    // is high.
    return QSize(4 * _track_radius + 2 * _margin, 2 * _track_radius + 2 * _margin);
}

void ToggleSwitch::updateTheme() {
    const QPalette palette = QApplication::palette();
    // A handle larger than the track sits on a half-transparent highlight track; otherwise the
    // handle is drawn in the highlighted-text colour inside an opaque track.
    const bool handle_larger = _handle_radius > _track_radius;
    if (handle_larger) {
        _on_colours = {palette.highlight(), palette.highlight(), palette.highlightedText().color()};
        _off_colours = {palette.dark(), palette.text(), palette.dark().color()};
        _track_opacity = 0.5;
    } else {
        _on_colours = {palette.highlight(), palette.highlightedText(), palette.highlight().color()};
        _off_colours = {palette.dark(), palette.text(), palette.dark().color()};
        _track_opacity = 1.0;
    }
    update();
}

void ToggleSwitch::setChecked(bool checked) {
    QAbstractButton::setChecked(checked);
    jumpToEnd();
}

int ToggleSwitch::endOffset() const {
    // Example: with width 40 and base 10, on gives 30 and off gives 10.
    return isChecked() ? width() - _base_offset : _base_offset;
}

void ToggleSwitch::jumpToEnd() {
    // Stopping first keeps a running animation from moving the handle again after it has been
    // placed.
    _animation->stop();
    setOffset(endOffset());
}

void ToggleSwitch::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    jumpToEnd();
}

void ToggleSwitch::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    Colours colours = isChecked() ? _on_colours : _off_colours;
    qreal track_opacity = _track_opacity;
    if (!isEnabled()) {
        colours = {palette().shadow(), palette().mid(), palette().shadow().color()};
        track_opacity *= 0.8;
    }

    const qreal m = _margin;
    const qreal t = _track_radius;
    const qreal h = _handle_radius;
    const QRectF track(m, m, width() - 2 * m, height() - 2 * m);
    const QRectF handle(_offset - h, _base_offset - h, 2 * h, 2 * h);

    painter.setOpacity(track_opacity);
    painter.setBrush(colours.track);
    painter.drawRoundedRect(track, t, t);

    painter.setOpacity(1.0);
    painter.setBrush(colours.handle);
    painter.drawEllipse(handle);

    const QString& text = isChecked() ? _true_text : _false_text;
    if (!text.isEmpty()) {
        QFont font = painter.font();
        font.setPixelSize(_handle_radius);
        painter.setFont(font);
        painter.setPen(colours.text);
        painter.drawText(handle, Qt::AlignCenter, text);
    }
}

void ToggleSwitch::mouseReleaseEvent(QMouseEvent* event) {
    // Read before the base class toggles, because toggled runs jumpToEnd and moves the handle
    // straight to the new end.
    const int from = _offset;
    QAbstractButton::mouseReleaseEvent(event); // toggles when released over the switch
    if (event->button() == Qt::LeftButton) {
        _animation->stop();
        _animation->setStartValue(from);
        _animation->setEndValue(endOffset());
        // Puts the handle back at the start, so the slide begins from where the handle was.
        setOffset(from);
        _animation->start();
    }
}

void ToggleSwitch::enterEvent(QEvent* event) {
    setCursor(Qt::PointingHandCursor);
    QAbstractButton::enterEvent(event);
}
