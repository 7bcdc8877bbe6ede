#pragma once

#include "presenters/PlotExporter.h"

#include <QDialog>
#include <QString>

#include <optional>
#include <utility>

class QDoubleSpinBox;
class QSpinBox;

// The size and resolution of an exported plot: width and height in millimetres and dots per
// inch (300 to begin with), remembered for the next export.
class ExportPlotDialog : public QDialog {
    Q_OBJECT

public:
    explicit ExportPlotDialog(QWidget* parent = nullptr);

    PlotExporter::Options options() const;
    void setOptions(const PlotExporter::Options& options);

    // Asks for a file (PNG, SVG or PDF), then for the size and resolution; no value when the
    // user cancels either.
    static std::optional<std::pair<QString, PlotExporter::Options>> ask(QWidget* parent);

    QDoubleSpinBox* width_spinbox = nullptr;
    QDoubleSpinBox* height_spinbox = nullptr;
    QSpinBox* resolution_spinbox = nullptr;
};
