#pragma once

#include "app/RateLimiter.h"

#include <QModelIndex>
#include <QObject>
#include <QString>
#include <QVector>

#include <memory>
#include <optional>
#include <utility>

class MainWindow;
class MainWindowPresenter;
class SpectrumListView;
class QStandardItem;
class Spectrometer;
class SpectrometerPlotPresenter;
class Spectrum;
class ToolBoxPresenter;
class Workspace;
class WorkspaceView;
struct SpectrumFileRecord;

// Turns every processed result of the acquisition, and every spectrum file read back, into a
// workspace entry; keeps the plot's entries and the toolbox in step with the list; carries out
// the workspace tool bar's actions.
//
// Unless the user keeps all new spectra, the newest entry is live: the next result replaces it,
// until the user keeps it (Keep Spectrum) or it becomes the background or reference. The newest
// entry counts as kept exactly when the frame's Keep action is disabled.
//
// User-interface thread only.
class WorkspacePresenter : public QObject {
    Q_OBJECT

public:
    explicit WorkspacePresenter(WorkspaceView* workspace_view, QObject* parent = nullptr);

    // Builds the workspace on the frame's list view, stores it as the view's workspace_model and
    // connects its item model's notifications.
    void createWorkspace();

    // A processed result of the device.
    void updateWorkspace(const QVector<double>& data);
    // A spectrum file read back. False, with the workspace untouched, when the record cannot
    // become a spectrum (a metadata key missing, a colour that is not three integers).
    bool updateWorkspace(const SpectrumFileRecord& data);

    void onRowChanged(const QModelIndex& current, const QModelIndex& previous);
    void keepSelectedSpectrum();
    // Whether the newest entry counts as kept (the Keep action is disabled).
    bool spectrumKept() const;
    // Everything but Keep takes `enabled`; Keep is enabled only when `enabled` is true and new
    // spectra are not all kept anyway.
    void toggleWorkspaceActions(bool enabled);

    void deleteSpectrum(int row, bool refresh = true);
    void deleteSelectedSpectra();
    // Asks first; on Yes empties the workspace, the plot and the toolbox.
    void clearAllSpectra();
    void toggleCheckSelectedSpectra();
    void toggleUncheckAllSpectra();
    // Unchecks the row, only in continuous mode and only if the row exists.
    void uncheckPrevious(int row);

    // Redraws the checked spectra (smoothed when the smoothing panel asks for it) and refreshes
    // the toolbox.
    void updateSmoothing();
    void updateToolboxData(std::optional<int> row = std::nullopt);
    void updatePlotWithSelectedSpectra(const QModelIndex& current, const QModelIndex& previous);
    void handleMeasurementType();
    void refreshGui();

    // The item model's notifications.
    void handleItemChange(QStandardItem* item);
    void handleInsertIndex(const QModelIndex& parent, int first, int last);
    void handleRemoveIndex(const QModelIndex& parent, int first, int last);

    // The entry of a measured spectrum and its name: "Spectrum {index + 1}", with " (Bg)" or
    // " (Ref)" while a background or reference acquisition is pending.
    std::pair<QStandardItem*, QString> createSpectrumItem(int index) const;
    // A list entry with this text, checkable and checked.
    static QStandardItem* checkedItem(const QString& text);
    void addSpectrum(int index, const QVector<double>& data);
    void addLoadedSpectrum(std::shared_ptr<Spectrum> spectrum);
    void setAsBackgroundOrReference();

    WorkspaceView* const workspace_view;
    MainWindow* const main_window;
    Spectrometer* const spectrometer;

    // Whether the newest entry was kept; decides Keep when the user selects the last row.
    bool last_spectrum_kept = false;
    // The entries designated as background and reference; null when there is none.
    QStandardItem* background_model_item = nullptr;
    QStandardItem* reference_model_item = nullptr;
    // From the removal of a replaced live entry until its successor has been added.
    bool deletion_in_progress = false;
    // Whether the entry being added came from a file (the plot draws it over its own
    // wavelengths).
    bool loaded = false;

private:
    // The steps every new result shares, around the adding of its entry.
    template <typename AddEntry> void addResult(bool load, const AddEntry& add_entry);
    // Colours the entry, appends it with its spectrum and makes it the current row.
    void appendEntry(QStandardItem* item, std::shared_ptr<Spectrum> spectrum);
    bool isChecked(const QStandardItem* item) const;
    // Draws a row's curve from its spectrum again, smoothed while smoothing is on.
    void refreshCurve(int row);
    // The toolbox shows the current row: at once, or during a live run a few times a second.
    void followInToolbox();
    // Smoothing points and order when smoothing applies; no value otherwise.
    std::optional<std::pair<int, int>> smoothingParameters() const;

    Workspace* workspace() const;
    SpectrumListView* listView() const;
    SpectrometerPlotPresenter* plotPresenter() const;
    ToolBoxPresenter* toolboxPresenter() const;
    MainWindowPresenter* mainPresenter() const;

    // The toolbox follows a live run's current row at most as often as a screen refreshes.
    RateLimiter toolbox_limiter;
    // Lets the list draw itself again after rows added during a live run.
    RateLimiter list_paint_limiter;
};
