#pragma once

#include "numeric/SeriesBand.h"

#include <QString>
#include <QVector>

#include <optional>

// What one acquisition is asked to do: the device, the measurement settings as the user would
// set them in the tool bar (a value given counts as committed; no value keeps the application's
// start value), the background and reference files and where the spectra go.
struct AcquisitionSettings {
    std::optional<QString> port; // a serial device path; no value: the simulated device
    QString source;              // simulated device: "Fluorescent Light" or "Gaussian"
    int count = 1;               // spectra to take; 0: only find the integration time
    std::optional<double> itime; // integration time, ms; no value: the device's current value
    // Find the integration time before taking spectra, the highest count at this share of full
    // scale (starting from `itime`); no value: keep the time.
    std::optional<double> auto_itime;
    std::optional<int> accumulation;
    std::optional<int> averaging;
    QString trigger;                   // one of the trigger modes
    QString type;                      // one of the measurement types
    std::optional<double> delay;       // seconds between spectra: 0, or 1 and more
    std::optional<QString> background; // spectrum file whose Intensity column is the background
    std::optional<QString> reference;  // ... the reference
    QString comment;
    QString out; // folder the spectrum files are written into
    // Bands followed while acquiring, written row by row to series_out; none: no series.
    QVector<SeriesBand> series_bands;
    QString series_out;
    // An existing series_out is replaced (once the first row is written); else it is refused.
    bool series_overwrite = false;
};
