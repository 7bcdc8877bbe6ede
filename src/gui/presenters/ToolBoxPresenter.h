#pragma once

#include "device/ExperimentConfiguration.h"
#include "models/TableModel.h"

#include <QColor>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QWidget;
class Spectrometer;
class Spectrum;
class ToolBoxView;
class WorkspaceView;

// The toolbox's presenter. The workspace presenter hands it the current spectrum and its data
// columns; it shows them, stores the name, comment and colour the user gives the spectrum of the
// list's current row, and keeps the list entry and the curve in step. Acquisition control locks
// the comment and colour while a continuous run goes on and refreshes the table when it stops.
//
// User-interface thread only.
class ToolBoxPresenter : public QObject {
    Q_OBJECT

public:
    // The data table's columns, one cell per wavelength: wavelength, intensity, smoothed,
    // background, reference. A cell holds a number, or an empty text where the spectrum has no
    // such value; the background and reference columns may be empty.
    using DataColumns = TableModel::Columns;
    // Asks the user for a colour, starting at `initial`; an invalid colour when cancelled.
    using ColourChooser = std::function<QColor(QWidget* parent, const QColor& initial)>;

    explicit ToolBoxPresenter(ToolBoxView* view, QObject* parent = nullptr);

    // Enables or disables the comment box and the colour button together; the name box stays
    // enabled.
    void toggleCommentsAndColour(bool on = true);
    // Paints the colour button: with a colour text "background-color: <text>"; without, the
    // shown spectrum's own colour (nothing when no spectrum is shown).
    void updateColourBox(const std::optional<QString>& colour = std::nullopt);
    // Lets the table show columns that arrived while the spectrometer was running.
    void refreshDataTable();

    // Replaces the table's columns; the table is redrawn only while no continuous run goes on.
    void updateDataTable(const DataColumns& data);
    // Shows a spectrum's name, timestamp, device, colour, comment and configuration.
    void updateSpectrumProperties(const std::shared_ptr<Spectrum>& spectrum);
    // Shows nothing: an empty table, empty boxes and labels, no colour button.
    void clearToolboxData();
    // The six measurement labels, each value as the spectrum file's metadata line writes it.
    void updateMeasurementProperties(const ExperimentConfiguration& config);

    // The user's edits, each applied to the spectrum of the list's current row; nothing happens
    // when the list has no current row.
    void updateSpectrumName();
    void updateSpectrumComment();
    void changeSpectrumColour();

    void createTableModel();
    void initMeasurementProps();

    ToolBoxView* const toolbox_view;
    Spectrometer* const spectrometer;
    WorkspaceView* const workspace_view;
    // The spectrum last shown; null when the toolbox shows nothing.
    std::shared_ptr<Spectrum> current_spectrum;
    TableModel* table_model = nullptr;
    // The colour dialog; replaceable so that the choice can be driven without a dialog.
    ColourChooser colour_chooser;

private:
    // While a continuous run goes on the colour button is red and the table is not redrawn.
    bool continuousRunInProgress() const;
    // The current row, or -1.
    int currentRow() const;
};
