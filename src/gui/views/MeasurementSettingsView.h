#pragma once

#include <QGroupBox>

class MainWindow;
class QComboBox;

// The "Measurement Settings" panel: the trigger mode and the measurement type. Both combo boxes
// are also the main window's `trigger_combo` and `measurement_combo`; they are filled here,
// before the window connects their change signals, so the initial selections run no handler.
class MeasurementSettingsView : public QGroupBox {
    Q_OBJECT

public:
    explicit MeasurementSettingsView(MainWindow* main_window, QWidget* parent = nullptr);

    MainWindow* const main_window;
    QComboBox* trigger_combo;
    QComboBox* measurement_combo;
};
