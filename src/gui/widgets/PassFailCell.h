#pragma once

#include <QColor>
#include <QTableWidgetItem>

// A table cell with centred text showing a test verdict: a green background for "Pass", a red one
// for "Fail", none for any other text.
class PassFailCell : public QTableWidgetItem {
public:
    explicit PassFailCell(const QString& text = {});

    static QColor passColour() { return QColor(0x00, 0x96, 0x39); }
    static QColor failColour() { return QColor(0xAC, 0x1B, 0x2C); }
};
