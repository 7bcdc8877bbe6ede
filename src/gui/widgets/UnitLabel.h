#pragma once

#include <QLabel>

// A label for the unit of an output display; it expands in both directions.
class UnitLabel : public QLabel {
    Q_OBJECT

public:
    explicit UnitLabel(const QString& text = {}, QWidget* parent = nullptr);
};
