#pragma once

#include <QAbstractButton>
#include <QBrush>
#include <QColor>

class QPropertyAnimation;

// An animated on/off switch: a rounded track with a circular handle, checkable like any button.
//
// With track radius t and handle radius h the margin is max(0, h - t) and the base offset
// b = max(h, t); the handle's centre is at (offset, b), where offset is b when off and width - b
// when on. A left-button release toggles the switch and slides the handle to its new end over
// 120 ms; any other change of state (setChecked, the keyboard, toggle()) and every resize put the
// handle at its end at once.
//
// Colours come from the application palette when updateTheme() runs (once by the constructor);
// a later palette change shows only after updateTheme() is called again.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
    Q_PROPERTY(int offset READ offset WRITE setOffset)

public:
    explicit ToggleSwitch(QWidget* parent = nullptr, int track_radius = 10, int handle_radius = 8,
                          const QString& true_text = {}, const QString& false_text = {});

    int offset() const { return _offset; }
    void setOffset(int value);

    QSize sizeHint() const override;

    // Reads the track, handle and text colours for both states from the application palette.
    void updateTheme();

public slots:
    // Sets the state and puts the handle at its end position without animation.
    void setChecked(bool checked);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    struct Colours {
        QBrush track;
        QBrush handle;
        QColor text;
    };

    // The handle's centre x for the current state.
    int endOffset() const;
    void jumpToEnd();

    const int _track_radius;
    const int _handle_radius;
    const int _margin;
    const int _base_offset;
    int _offset;
    const QString _true_text;
    const QString _false_text;
    Colours _on_colours;
    Colours _off_colours;
    qreal _track_opacity = 1.0;
    QPropertyAnimation* const _animation;
};
