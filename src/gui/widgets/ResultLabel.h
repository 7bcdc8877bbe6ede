#pragma once

#include <QLabel>

// A label for results; styled by its class name.
class ResultLabel : public QLabel {
    Q_OBJECT

public:
    explicit ResultLabel(const QString& text = {}, QWidget* parent = nullptr);
};
