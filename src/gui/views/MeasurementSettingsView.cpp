/*
 * Builds the two-row settings group and hands both of its combo boxes to the main window, which
 * from then on reads and connects them as its own.
 */
#include "views/MeasurementSettingsView.h"

#include "protocol/DeviceCommands.h"
#include "shell/MainWindow.h"

#include <QComboBox>
#include <QFormLayout>

MeasurementSettingsView::MeasurementSettingsView(MainWindow* window, QWidget* parent)
    : QGroupBox(QStringLiteral("Measurement Settings"), parent)
    , main_window(window) {
    setObjectName(QStringLiteral("measurement_settings_view"));
    auto* form = new QFormLayout(this);

    trigger_combo = new QComboBox(this);
    trigger_combo->setObjectName(QStringLiteral("trigger_combo"));
    trigger_combo->addItems(DeviceCommands::MODES());
    // The index depends on the order of DeviceCommands::MODES(); reordering that list changes the
    // default trigger.
    trigger_combo->setCurrentIndex(1); // "Internal"
    form->addRow(QStringLiteral("Trigger:"), trigger_combo);

    measurement_combo = new QComboBox(this);
    measurement_combo->setObjectName(QStringLiteral("measurement_combo"));
    measurement_combo->addItems(DeviceCommands::MEASUREMENTS());
    measurement_combo->setCurrentIndex(0); // "Intensity"
    form->addRow(QStringLiteral("Type:"), measurement_combo);

    // The main window keeps plain pointers; the boxes are children of this group box and are
    // deleted with it.
    main_window->trigger_combo = trigger_combo;
    main_window->measurement_combo = measurement_combo;
}
