#pragma once

#include <QVector>

// Peak search and peak widths on the values of one spectrum.
//
// Both operations first clean the values: not-a-number becomes 0, positive infinity the largest
// finite double and negative infinity the lowest finite double. Every result is then computed on
// finite doubles; where a difference of two extreme values exceeds the double range (the
// prominence of a peak at the largest double over a base at the lowest), it is positive infinity,
// and the comparisons against the search conditions still hold.
//
// A peak is a local maximum: a sample, or a run of equal samples, higher than the samples on both
// sides; a run is reported at its middle, rounded down. The first and the last sample are never
// peaks, nor is a run that reaches the last sample.
//
// The prominence of a peak is its height over the higher of its two bases, the lowest samples
// met walking from the peak to either side until a higher sample or the end of the spectrum (the
// nearest lowest sample wins a tie). Its width is measured at half the prominence below the peak,
// between the two crossings of that level, interpolated linearly and never further out than the
// bases.
class SpectrometerPlotModel {
public:
    // The peaks that met all conditions, in ascending position, each with its properties (all
    // sequences have one element per peak).
    struct PeakSearch {
        QVector<int> peaks;
        QVector<double> peak_heights;
        QVector<double> left_thresholds;  // peak value minus its left neighbour
        QVector<double> right_thresholds; // peak value minus its right neighbour
        QVector<double> prominences;
        QVector<int> left_bases;
        QVector<int> right_bases;
        QVector<double> widths; // samples, at half the prominence
        QVector<double> width_heights;
        QVector<double> left_ips; // fractional sample positions of the crossings
        QVector<double> right_ips;
    };

    // Width of each given peak at half its prominence: four sequences of equal length.
    struct PeakWidths {
        QVector<double> widths; // right crossing minus left crossing, in samples
        QVector<double> width_heights;
        QVector<double> left_ips;
        QVector<double> right_ips;
    };

    // The relative height, as a share of the prominence below the peak, at which widths are
    // measured.
    static constexpr double REL_HEIGHT = 0.5;

    // The values with not-a-number as 0 and the infinities as the largest and lowest doubles.
    static QVector<double> cleanData(const QVector<double>& data);

    // Peaks whose value is at least `height`, whose steps down to both direct neighbours are at
    // least `threshold`, whose prominence is at least `prominence` and whose width at half
    // prominence is at least `width` samples. Fewer than three samples give no peaks.
    static PeakSearch findPeaks(const QVector<double>& data, double height, double threshold,
                                double prominence, double width);

    // Widths at half prominence of the given peak positions (any sample positions are allowed;
    // one that is not a local maximum gets its own value as base and width 0). Throws
    // std::out_of_range for a position outside the data.
    static PeakWidths findWidths(const QVector<double>& data, const QVector<int>& peaks);
};
