#pragma once

#include "presenters/PlotExporter.h"

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <optional>
#include <utility>

class QWidget;
class QwtPlot;

// The plot's "Export…" and "Copy Image": asks where and how, writes the plot as shown with a
// legend of the drawn spectra, and says so in the status bar, or why not in a box.
class PlotExportActions : public QObject {
    Q_OBJECT

public:
    struct Hooks {
        // The drawn curves with their spectra's names.
        std::function<QVector<PlotExporter::LegendEntry>()> legend;
        // Brings the plot up to date before it is written (a redraw may be due).
        std::function<void()> before;
        // Puts a message in the status bar.
        std::function<void(const QString&)> status;
    };

    // `window` is the parent of the dialogs and boxes.
    PlotExportActions(QwtPlot* plot, QWidget* window, Hooks hooks, QObject* parent = nullptr);

    // Writes the plot as shown; says in the status bar where it went, or why not in a box.
    bool exportPlot(const QString& path, const PlotExporter::Options& options);
    // Asks for a file, a size and a resolution, then exports; nothing when cancelled.
    void exportAsked();
    // Puts the plot as shown, with its legend, on the clipboard as an image.
    void copyImage();

    // Chooses where and how to export; no value when the user cancels. Replaceable (tests).
    std::function<std::optional<std::pair<QString, PlotExporter::Options>>(QWidget*)> choose;

private:
    QwtPlot* const plot_;
    QWidget* const window_;
    const Hooks hooks_;
};
