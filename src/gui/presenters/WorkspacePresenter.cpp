#include "presenters/WorkspacePresenter.h"

#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "shell/MainWindow.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"

WorkspacePresenter::WorkspacePresenter(WorkspaceView* view, MainWindow* window, QObject* parent)
    : QObject(parent)
    , workspace_view(view)
    , main_window(window) {
    connect(main_window->spectrometer, &Spectrometer::update_ws_signal, this,
            &WorkspacePresenter::updateWorkspace);
}

void WorkspacePresenter::updateWorkspace(const QVector<double>& data) {
    last_spectrum = data;
    MainWindowPresenter* presenter = main_window->main_window_presenter;
    if (presenter->set_as_background)
        presenter->setBackgroundSpectrum();
    else if (presenter->set_as_reference)
        presenter->setReferenceSpectrum();
    // A drawn curve re-arms the device; with no curves yet the plot is told directly.
    main_window->plot_view()->presenter->plotAdded();
}
