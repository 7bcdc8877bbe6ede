#pragma once

#include <QColor>
#include <QVector>

#include <memory>
#include <vector>

class QwtPlot;
class QwtPlotItem;

// The markers of one spectrum's peaks and widths on a plot: above each peak a label with its
// wavelength; per peak a line at half prominence between its crossings, with the width as a
// label under it. Its owner finds the peaks and says when to redraw; this class makes, attaches
// and removes the markers.
class PeakOverlay {
public:
    // Where a peak label's top-left corner sits from its peak: nm to the left, data units above.
    static constexpr double LABEL_X_OFFSET = 7.0;
    static constexpr double LABEL_Y_OFFSET = 150.0;
    // Above the curves and the grid.
    static constexpr double MARKER_Z = 30.0;

    void setPlot(QwtPlot* plot) { plot_ = plot; }

    // Labels the given peaks of `data` (non-finite values count as 0) with their wavelengths,
    // in `front` on a backing of `back`.
    void showPeaks(const QVector<double>& data, const QVector<double>& wavelengths,
                   const QVector<int>& peaks, const QColor& front, const QColor& back);
    // Draws each peak's width at half prominence, the crossings cut to whole samples.
    void showWidths(const QVector<double>& data, const QVector<double>& wavelengths,
                    const QVector<int>& peaks, const QColor& front, const QColor& back);
    // Take the markers off; false when there were none.
    bool hidePeaks();
    bool hideWidths();

    // Peak labels; per peak a width line, then its label.
    std::vector<std::unique_ptr<QwtPlotItem>> peak_items;
    std::vector<std::unique_ptr<QwtPlotItem>> width_items;

private:
    QwtPlot* plot_ = nullptr;
};
