#pragma once

#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QVector>

#include <utility>

class QwtPlot;
class QwtPlotItem;

// Writes a plot as it is shown (curves, colour band, labels, axes and grid) with a legend of the
// drawn spectra's names: PNG at a chosen size and resolution, SVG or PDF (the format from the
// file's suffix), or an image for the clipboard. The plot on screen is left as it was.
class PlotExporter {
public:
    // A curve and the name it has in the legend.
    using LegendEntry = std::pair<QwtPlotItem*, QString>;

    struct Options {
        // The page: 160 x 100 mm, a figure in a paper.
        QSizeF size_mm{160.0, 100.0};
        int dots_per_inch = DEFAULT_DPI;
    };
    static constexpr int DEFAULT_DPI = 300;

    // The file kinds written, as suffixes.
    static const QStringList& formats();

    // Writes the plot to `path` with a legend of `legend` (other items stay out of it). Returns
    // why nothing was written, or an empty text when the whole file is on disk.
    static QString exportTo(QwtPlot* plot, const QVector<LegendEntry>& legend, const QString& path,
                            const Options& options);
    // The plot as an image of `pixels`, with the legend, for the clipboard.
    static QImage image(QwtPlot* plot, const QVector<LegendEntry>& legend, const QSize& pixels);
};
