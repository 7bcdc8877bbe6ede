/*
 * Connects the plot's export and copy commands to PlotExporter. Each command first runs the before
 * hook so pending redraws land, then builds the legend through the legend hook. Success is
 * reported through the status hook and a failure in a message box, and a written file's path is
 * recorded with ExportFolder.
 */
#include "presenters/PlotExportActions.h"

#include "presenters/ExportFolder.h"
#include "views/ExportPlotDialog.h"
#include "widgets/NotifyUser.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <qwt_plot.h>

PlotExportActions::PlotExportActions(QwtPlot* plot, QWidget* window, Hooks hooks, QObject* parent)
    : QObject(parent)
    , plot_(plot)
    , window_(window)
    , hooks_(std::move(hooks)) {}

bool PlotExportActions::exportPlot(const QString& path, const PlotExporter::Options& options) {
    if (hooks_.before)
        hooks_.before();
    // An empty text means the file is complete on disk; any other text is shown to the user
    // unchanged.
    const QString failure = PlotExporter::exportTo(plot_, hooks_.legend(), path, options);
    if (!failure.isEmpty()) {
        NotifyUser(window_, QStringLiteral("Export Error"), failure).show();
        return false;
    }
    ExportFolder::remember(path);
    hooks_.status(QStringLiteral("Plot exported to %1").arg(QDir::toNativeSeparators(path)));
    return true;
}

void PlotExportActions::exportAsked() {
    // When choose is set it takes the dialog's place, so the export runs without one.
    const auto chosen = choose ? choose(window_) : ExportPlotDialog::ask(window_);
    if (chosen)
        exportPlot(chosen->first, chosen->second);
}

void PlotExportActions::copyImage() {
    if (hooks_.before)
        hooks_.before();
    // The image takes the plot widget's current size in pixels.
    QGuiApplication::clipboard()->setImage(
        PlotExporter::image(plot_, hooks_.legend(), plot_->size()));
    hooks_.status(QStringLiteral("Plot image copied to the clipboard"));
}
