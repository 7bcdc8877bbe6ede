#pragma once

#include <QObject>
#include <QVector>

#include <optional>

class MainWindow;
class WorkspaceView;

// The workspace's presenter. Until the workspace keeps its list of spectra this one holds only
// the newest spectrum, hands it on as background or reference when acquisition control asked
// for one, and lets the plot re-arm the device as a drawn spectrum would.
class WorkspacePresenter : public QObject {
    Q_OBJECT

public:
    WorkspacePresenter(WorkspaceView* workspace_view, MainWindow* main_window,
                       QObject* parent = nullptr);

    // Every processed spectrum of the device.
    void updateWorkspace(const QVector<double>& data);
    // The newest spectrum's values; no value when there is none.
    std::optional<QVector<double>> lastSpectrum() const { return last_spectrum; }
    int rowCount() const { return last_spectrum ? 1 : 0; }
    // Awaiting the list's confirmation: for now drops the newest spectrum.
    void clearAllSpectra() { last_spectrum.reset(); }
    // Awaiting the list's check boxes: nothing to uncheck yet.
    void uncheckPrevious(int row) { static_cast<void>(row); }
    // Awaiting the smoothed copies of the spectra.
    void updateSmoothing() {}

    WorkspaceView* const workspace_view;
    MainWindow* const main_window;

private:
    std::optional<QVector<double>> last_spectrum;
};
