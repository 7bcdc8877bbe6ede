#pragma once

#include <QFrame>

// A frame grouping a panel's widgets; styled by its class name.
class PanelFrame : public QFrame {
    Q_OBJECT

public:
    explicit PanelFrame(QWidget* parent = nullptr);
};
