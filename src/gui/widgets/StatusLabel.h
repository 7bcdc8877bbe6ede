#pragma once

#include <QLabel>

// A status-bar label that can give up room: narrower than its text, it shows the start of the
// text and an ellipsis, and its tool tip then leads with the whole text. Its text() stays whole.
class StatusLabel : public QLabel {
    Q_OBJECT

public:
    explicit StatusLabel(const QString& text, QWidget* parent = nullptr);

    // The width the whole text takes.
    int wholeWidth() const;
    // The first word and an ellipsis ("Background…"), or the whole text when that is shorter.
    int leastWidth() const;
    // The width the label asks of its layout: its whole text's, or less when it gives up room
    // (never below leastWidth()); QWIDGETSIZE_MAX gives the whole text again.
    void setRoom(int width);
    int room() const { return room_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The text as drawn at the label's present width.
    QString shownText() const;
    bool isShortened() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int room_ = QWIDGETSIZE_MAX;
};
