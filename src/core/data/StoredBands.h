#pragma once

#include "data/Rgb.h"
#include "numeric/SeriesBand.h"

#include <QString>
#include <QVector>

#include <optional>

class QSettings;

// The time series bands as the settings keep them: an array "bands" of entries with kind
// ("mean", "integral", "peak", "ratio"), name, centre, half_width, numerator, denominator,
// colour, on and drawn. Read at every start from a file the user (or another program) may have
// edited, so every value is checked: an entry that does not read is dropped, and with it the
// ratios that divided by it or into it (SeriesBand::settle).
class StoredBands {
public:
    struct Entry {
        SeriesBand band;
        // No value when the stored colour does not read.
        std::optional<Rgb> colour;
        // Whether the chart draws the band.
        bool on = true;
        // For a peak, the value drawn: 0 centre, 1 height, 2 FWHM.
        int drawn = 0;
    };

    struct Read {
        QVector<Entry> entries;
        // What was dropped, in a sentence or two for the user; empty when nothing was.
        QString notice;
    };

    // More entries than this are not read (a hand-edited "bands/size" of 2e9 would otherwise keep
    // the start busy for hours); those beyond count as dropped.
    static constexpr int MAX_BANDS = 256;

    StoredBands() = delete;

    // Reads the array in the settings' current group.
    static Read read(QSettings& settings);
    // Writes the array in the settings' current group, replacing what was there.
    static void write(QSettings& settings, const QVector<Entry>& entries);
};
