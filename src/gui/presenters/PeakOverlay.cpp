/*
 * Draws and removes peak and width markers on a Qwt plot. The show methods build labels and lines
 * from sample indices, attach each to the plot given by setPlot, and keep them in peak_items or
 * width_items. The hide methods clear those lists. setPlot must come first, since every item is
 * attached to the stored plot.
 */
#include "presenters/PeakOverlay.h"

#include "numeric/SpectrometerPlotModel.h"
#include "widgets/PlotLabel.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <cmath>

namespace {

// A text label at (x, y), above the other plot items.
std::unique_ptr<PlotLabel> textItem(const QString& text, double x, double y, const QColor& colour,
                                    const QColor& background, PlotLabel::Place place) {
    auto label = std::make_unique<PlotLabel>(text, colour, background, place);
    label->setValue(x, y);
    label->setZ(PeakOverlay::MARKER_Z);
    return label;
}

} // namespace

void PeakOverlay::showPeaks(const QVector<double>& data, const QVector<double>& wavelengths,
                            const QVector<int>& peaks, const QColor& front, const QColor& back) {
    const QVector<double> values = SpectrometerPlotModel::cleanData(data);
    for (const int p : peaks) {
        // A peak index outside either the cleaned values or the wavelengths is skipped, so it adds
        // no label.
        if (p < 0 || p >= values.size() || p >= wavelengths.size())
            continue;
        // The label stands above its peak, so it never hides the peak's top.
        auto label =
            textItem(QString::number(wavelengths.at(p), 'f', 1), wavelengths.at(p) - LABEL_X_OFFSET,
                     values.at(p) + LABEL_Y_OFFSET, front, back, PlotLabel::Place::Above);
        // Once attached, the item is owned by the vector; destroying it through clear() takes it
        // off the plot.
        label->attach(plot_);
        peak_items.push_back(std::move(label));
    }
}

void PeakOverlay::showWidths(const QVector<double>& data, const QVector<double>& wavelengths,
                             const QVector<int>& peaks, const QColor& front, const QColor& back) {
    const SpectrometerPlotModel::PeakWidths widths = SpectrometerPlotModel::findWidths(data, peaks);
    for (int i = 0; i < widths.widths.size(); ++i) {
        // The crossings are cut to whole samples before they become wavelengths.
        const int left_index = int(std::floor(widths.left_ips.at(i)));
        const int right_index = int(std::floor(widths.right_ips.at(i)));
        if (left_index < 0 || right_index < 0 || left_index >= wavelengths.size() ||
            right_index >= wavelengths.size())
            continue;
        const double left = wavelengths.at(left_index);
        const double right = wavelengths.at(right_index);
        const double height = widths.width_heights.at(i);

        auto line = std::make_unique<QwtPlotCurve>();
        line->setPen(front, 1.0);
        line->setSamples(QVector<double>{left, right}, QVector<double>{height, height});
        line->setZ(MARKER_Z);
        line->attach(plot_);
        width_items.push_back(std::move(line));

        // For example, 500 to 520 gives "20.0", centred at 510 less the offset, below the line.
        auto label = textItem(QString::number(right - left, 'f', 1),
                              left + (right - left) / 2.0 - LABEL_X_OFFSET, height, front, back,
                              PlotLabel::Place::Below);
        label->attach(plot_);
        width_items.push_back(std::move(label));
    }
}

bool PeakOverlay::hidePeaks() {
    if (peak_items.empty())
        return false;
    // Clearing destroys the owned items, which detaches them from the plot.
    peak_items.clear();
    return true;
}

bool PeakOverlay::hideWidths() {
    if (width_items.empty())
        return false;
    width_items.clear();
    return true;
}
