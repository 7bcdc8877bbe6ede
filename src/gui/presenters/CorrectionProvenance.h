#pragma once

#include "device/MeasurementConditions.h"

#include <QString>

#include <optional>

class MainWindow;
class Spectrometer;
class Spectrum;

// What the background and the reference were measured with (integration time, accumulation,
// averaging, when), set against the settings in force: the status bar's "Background selected"
// and "Reference selected" labels say when they differ, in the warning colour, with the
// measurement in their tooltips, and while a corrected type uses a table that differs a line
// above the plot says so. Nothing is blocked.
class CorrectionProvenance {
public:
    CorrectionProvenance(MainWindow* main_window, Spectrometer* spectrometer);

    // The background / reference was taken from this spectrum.
    void backgroundTaken(const Spectrum& spectrum);
    void referenceTaken(const Spectrum& spectrum);
    // Shows the labels and the warning for the settings in force now; call after any change of
    // the integration time, accumulation, averaging, measurement type or tables.
    void refresh();

    // "stale: 100 ms ≠ 12.4 ms" for a table measured with other settings than `now`; empty
    // when the same or unknown.
    static QString staleText(const std::optional<MeasurementConditions>& table,
                             const std::optional<MeasurementConditions>& now);

private:
    // Shows one label: whether the table is there, and how it differs from `now`.
    void showLabel(const QString& what, bool present,
                   const std::optional<MeasurementConditions>& table,
                   const std::optional<MeasurementConditions>& now);

    MainWindow* const main_window;
    Spectrometer* const spectrometer;
    std::optional<MeasurementConditions> background_;
    std::optional<MeasurementConditions> reference_;
};
