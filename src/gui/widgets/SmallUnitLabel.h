#pragma once

#include <QLabel>

// A small label for the unit of an output display; it expands in both directions.
class SmallUnitLabel : public QLabel {
    Q_OBJECT

public:
    explicit SmallUnitLabel(const QString& text = {}, QWidget* parent = nullptr);
};
