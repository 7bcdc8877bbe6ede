#pragma once

#include <QGroupBox>

// The "Smoothing" panel: its check state switches smoothing on and off. The filter's point and
// order boxes are still to come; the panel already takes its place.
class SmoothingView : public QGroupBox {
    Q_OBJECT

public:
    explicit SmoothingView(QWidget* parent = nullptr);
};
