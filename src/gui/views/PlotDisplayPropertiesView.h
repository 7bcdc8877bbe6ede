#pragma once

#include <QWidget>

class QGroupBox;
class QLabel;

// The plot's display-properties panel: the "Plot Properties" switches and the "Cursor"
// read-out. The switches are still to come; the panel already takes its place and size.
class PlotDisplayPropertiesView : public QWidget {
    Q_OBJECT

public:
    explicit PlotDisplayPropertiesView(QWidget* parent = nullptr);

    QGroupBox* show_groupbox;
    QGroupBox* cursor_pos_groupbox;
    QLabel* x_pos_label;
    QLabel* y_pos_label;
};
