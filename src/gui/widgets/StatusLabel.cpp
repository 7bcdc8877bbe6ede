/*
 * Draws a status-bar label that can be narrower than its plain text. sizeHint follows the room set
 * by setRoom, and paintEvent and the tool tip compare the text with the contents width through
 * isShortened. The text is cut with an ellipsis only when drawn, so text() is never changed.
 */
#include "widgets/StatusLabel.h"

#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace {

const QString ELLIPSIS = QStringLiteral("…");

} // namespace

StatusLabel::StatusLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    // Plain text keeps the width measured by horizontalAdvance equal to the width of the drawn
    // text.
    setTextFormat(Qt::PlainText);
}

int StatusLabel::wholeWidth() const {
    return QLabel::sizeHint().width();
}

int StatusLabel::leastWidth() const {
    const QString first_word = text().section(QLatin1Char(' '), 0, 0);
    const QMargins margins = contentsMargins();
    const int shortest = fontMetrics().horizontalAdvance(first_word + ELLIPSIS) + margins.left() +
                         margins.right() + 2 * margin();
    // The min keeps a one-word text such as "Ready" from asking for "Ready…", which is wider than
    // its whole width.
    return std::min(wholeWidth(), shortest);
}

void StatusLabel::setRoom(int width) {
    if (width == room_)
        return;
    room_ = width;
    updateGeometry();
    update();
}

QSize StatusLabel::sizeHint() const {
    const QSize whole = QLabel::sizeHint();
    // Example: with whole 200, room 120 and least 90 the hint is 120; with room 50 it is 90,
    // because the least width wins over the room.
    return {std::max(std::min(whole.width(), room_), leastWidth()), whole.height()};
}

// The layout gives the label what it asks: only the room it is given takes room from it.
QSize StatusLabel::minimumSizeHint() const {
    return sizeHint();
}

bool StatusLabel::isShortened() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QString StatusLabel::shownText() const {
    if (!isShortened())
        return text();
    return fontMetrics().elidedText(text(), Qt::ElideRight, contentsRect().width());
}

bool StatusLabel::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip && isShortened()) {
        const auto* help = static_cast<QHelpEvent*>(event);
        // The whole text comes first, then any tool tip already set on the label.
        const QString tip =
            toolTip().isEmpty() ? text() : QStringLiteral("%1\n%2").arg(text(), toolTip());
        QToolTip::showText(help->globalPos(), tip, this);
        return true;
    }
    return QLabel::event(event);
}

void StatusLabel::paintEvent(QPaintEvent* event) {
    if (!isShortened()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shownText(), foregroundRole());
}
