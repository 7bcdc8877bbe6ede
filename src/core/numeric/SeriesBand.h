#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One quantity followed through a series of spectra (a reaction, a dissolution, a lamp warming
// up), worked out the same way for a live run, a folder of files and the command line.
//
// A window band is the mean of the values over the pixels whose wavelength lies within
// centre ± half width, or their integral over wavelength (trapezoids between neighbouring
// pixels inside the window). A peak band follows the highest local maximum inside its window:
// its centre wavelength interpolated between pixels (the vertex of the parabola through the
// maximum and its two neighbours), and, measured above its local baseline as the plot's widths
// are (the higher of the two bases of its prominence), its height at that vertex and its full
// width at half its prominence in nm (crossings interpolated linearly). A dark offset or a
// continuum under the peak thus changes neither. A non-finite sample met before a base hides the
// baseline on that side: height and width are then empty. A ratio band divides one band's value by
// another's (a window's mean or integral, a peak's height, another ratio). Samples that are not
// finite are left out; a value that cannot be formed (no pixel in the window, no peak, no crossing,
// a zero or missing denominator) is empty.
class SeriesBand {
public:
    enum class Kind { Window, Peak, Ratio };

    Kind kind = Kind::Window;
    QString name;
    double centre = 0.0;     // nm
    double half_width = 0.0; // nm
    // A window band's integral instead of its mean.
    bool integral = false;
    // A ratio band's numerator and denominator: positions in the band list, before this band.
    int numerator = -1;
    int denominator = -1;

    static SeriesBand window(double centre, double half_width, bool integral = false);
    static SeriesBand peak(double centre, double half_width);
    static SeriesBand ratio(int numerator, int denominator, const QString& name = {});

    // Reads "546.1:2" (a window) or "peak:435.8:5"; no value for anything else, for a half
    // width that is not above 0, or for numbers that are not finite.
    static std::optional<SeriesBand> parse(const QString& text, bool integral = false);

    // The band's name, or one made from its centre and half width ("546.1±2 nm").
    QString label() const;
    // The columns the band gives: one for a window or a ratio; centre, height above baseline and
    // FWHM above baseline for a peak.
    QStringList columns() const;
    int columnCount() const { return kind == Kind::Peak ? 3 : 1; }
    // Whether a ratio at `position` in a band list divides two bands before it.
    bool operandsBefore(int position) const {
        return numerator >= 0 && numerator < position && denominator >= 0 && denominator < position;
    }

    // A window's mean or integral over the given spectrum.
    static std::optional<double> windowValue(const QVector<double>& wavelengths,
                                             const QVector<double>& values, double centre,
                                             double half_width, bool integral);
    struct PeakValue {
        double centre = 0.0; // nm
        // Above the local baseline.
        std::optional<double> height;
        std::optional<double> fwhm; // nm, at half the height above the baseline
    };
    static std::optional<PeakValue> peakValue(const QVector<double>& wavelengths,
                                              const QVector<double>& values, double centre,
                                              double half_width);

    // Every band's columns, in order, for one spectrum. Wavelengths and values of different
    // lengths give empty columns.
    static QVector<std::optional<double>> evaluate(const QVector<SeriesBand>& bands,
                                                   const QVector<double>& wavelengths,
                                                   const QVector<double>& values);
    static QStringList columns(const QVector<SeriesBand>& bands);

    // A band list read back in which some entries could not be read (no value). A ratio names
    // its operands by their positions in the list as it was written: a ratio whose numerator or
    // denominator was not read (or was itself dropped, or does not come before it) is dropped
    // too, rather than dividing whichever bands moved into those places; every other ratio is
    // pointed at its operands' new positions.
    struct ReadBack {
        QVector<SeriesBand> bands;
        // For each band kept, its position in the list read.
        QVector<int> positions;
        // Positions in the list read of the entries that could not be read, and of the ratios
        // dropped for an operand they lost.
        QVector<int> unreadable;
        QVector<int> lost_ratios;
    };
    static ReadBack settle(const QVector<std::optional<SeriesBand>>& read);
};
