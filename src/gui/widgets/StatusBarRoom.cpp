#include "widgets/StatusBarRoom.h"

#include "widgets/StatusLabel.h"

#include <QEvent>
#include <QLabel>
#include <QLayout>
#include <QScopedValueRollback>
#include <QStatusBar>

#include <algorithm>

namespace {

// Clear space the bar keeps left of its message and between the message and the first permanent
// widget, and a little to spare.
constexpr int MESSAGE_MARGINS = 6 + 2 + 4;

int freedAtLevel(const QList<int>& wholes, const QList<int>& least, int level) {
    int freed = 0;
    for (int i = 0; i < wholes.size(); ++i)
        freed += std::max(0, wholes[i] - std::max(level, least[i]));
    return freed;
}

} // namespace

StatusBarRoom::StatusBarRoom(QStatusBar* bar, const QList<StatusLabel*>& labels, QLabel* overflow)
    : QObject(bar)
    , bar_(bar)
    , labels_(labels)
    , overflow_(overflow) {
    connect(bar_, &QStatusBar::messageChanged, this, &StatusBarRoom::fit);
    bar_->installEventFilter(this);
}

QList<int> StatusBarRoom::shortenedWidths(const QList<int>& wholes, const QList<int>& least,
                                          int needed) {
    QList<int> widths;
    for (int i = 0; i < wholes.size(); ++i)
        widths << QWIDGETSIZE_MAX;
    if (needed <= 0 || wholes.isEmpty())
        return widths;
    // The highest level that frees enough when every label wider than it is cut down to it.
    int low = 0;
    int high = *std::max_element(wholes.begin(), wholes.end());
    while (low < high) {
        const int middle = (low + high + 1) / 2;
        if (freedAtLevel(wholes, least, middle) >= needed)
            low = middle;
        else
            high = middle - 1;
    }
    for (int i = 0; i < wholes.size(); ++i)
        if (wholes[i] > low)
            widths[i] = std::max(low, least[i]);
    return widths;
}

void StatusBarRoom::fit() {
    if (fitting_ || !bar_->isVisible())
        return;
    const QScopedValueRollback<bool> guard(fitting_, true);
    // Measured on the bar as laid out for the labels' present room.
    relayout();

    // The message ends where the first permanent widget shown begins.
    int message_end = bar_->width();
    for (QWidget* child : bar_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->x() > 0)
            message_end = std::min(message_end, child->x());
    QList<int> wholes;
    QList<int> least;
    int given_up = 0; // by the labels now, against their whole widths
    for (StatusLabel* label : labels_) {
        const int whole = label->wholeWidth();
        wholes << whole;
        least << label->leastWidth();
        if (label->isVisible())
            given_up += std::max(0, whole - label->width());
    }
    const QString message = bar_->currentMessage();
    // The message's room with every label whole.
    const int room = message_end - given_up - MESSAGE_MARGINS;
    const int needed =
        message.isEmpty() ? 0 : bar_->fontMetrics().horizontalAdvance(message) - room;
    const QList<int> widths = shortenedWidths(wholes, least, needed);
    const bool overflows = needed > freedAtLevel(wholes, least, 0);
    if (overflows)
        overflow_->setText(message);
    overflow_->setVisible(overflows);
    bool changed = false;
    for (int i = 0; i < labels_.size(); ++i) {
        changed = changed || labels_[i]->room() != widths[i];
        labels_[i]->setRoom(widths[i]);
    }
    // At once, so that the room is there when the bar paints the message.
    if (changed)
        relayout();
}

void StatusBarRoom::relayout() {
    if (QLayout* layout = bar_->layout()) {
        layout->invalidate();
        layout->activate();
    }
}

bool StatusBarRoom::eventFilter(QObject* watched, QEvent* event) {
    // A label's new text asks the bar for a new layout.
    if (watched == bar_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest ||
         event->type() == QEvent::Show)) {
        const bool handled = QObject::eventFilter(watched, event);
        QMetaObject::invokeMethod(this, &StatusBarRoom::fit, Qt::QueuedConnection);
        return handled;
    }
    return QObject::eventFilter(watched, event);
}
