#pragma once

#include <QFrame>

// A sunken vertical line separating fields, as between the status-bar labels.
class VLine : public QFrame {
    Q_OBJECT

public:
    explicit VLine(QWidget* parent = nullptr);
};
