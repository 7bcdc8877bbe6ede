#pragma once

#include <QObject>
#include <QVariant>
#include <QVector>

#include <memory>

class Spectrum;
class ToolBoxView;

// The toolbox's presenter. The workspace hands it the current spectrum and its data columns;
// acquisition control locks the spectrum's comment and colour while a continuous run goes on and
// refreshes them when it stops. Showing these waits for the toolbox's widgets and table.
class ToolBoxPresenter : public QObject {
    Q_OBJECT

public:
    // The data table's columns, one cell per wavelength: wavelength, intensity, smoothed,
    // background, reference. A cell holds a number, or an empty text where the spectrum has no
    // such value; the background and reference columns may be empty.
    using DataColumns = QVector<QVector<QVariant>>;

    explicit ToolBoxPresenter(ToolBoxView* view, QObject* parent = nullptr)
        : QObject(parent)
        , toolbox_view(view) {}

    // Awaiting the comment box and colour button.
    void toggleCommentsAndColour(bool on = true) { static_cast<void>(on); }
    // Awaiting the colour button.
    void updateColourBox() {}
    // Awaiting the data table: tells its view the data may have changed.
    void refreshDataTable() {}

    // Keeps the columns; awaiting the data table that shows them.
    void updateDataTable(const DataColumns& columns) { data_columns = columns; }
    // Keeps the spectrum shown; awaiting the property boxes that show it.
    void updateSpectrumProperties(const std::shared_ptr<Spectrum>& spectrum) {
        current_spectrum = spectrum;
    }
    // Shows nothing: five empty columns and no spectrum.
    void clearToolboxData() {
        data_columns = DataColumns(5);
        current_spectrum.reset();
    }

    ToolBoxView* const toolbox_view;
    // The spectrum shown and its data columns.
    std::shared_ptr<Spectrum> current_spectrum;
    DataColumns data_columns = DataColumns(5);
};
