/*
 * Keeps the measurement conditions of the spectra that became the background and reference tables
 * and compares them with the spectrometer's current configuration. backgroundTaken and
 * referenceTaken derive conditions from the spectrum's configuration and timestamp, then call
 * refresh. refresh forgets the record of any table the processor no longer holds, rewrites both
 * status labels through showLabel, and sets the warning above the plot from
 * MeasurementConditions::staleWarning for the processor's measurement mode.
 */
#include "presenters/CorrectionProvenance.h"

#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "shell/MainWindow.h"
#include "views/MainView.h"

#include <QLabel>

namespace {

const QString WARNING_STYLE = QStringLiteral("QLabel { color: #c87000; }");

// A timestamp that cannot be parsed becomes an invalid QDateTime instead of stopping the lookup;
// fromConfiguration alone decides whether any conditions come out.
std::optional<MeasurementConditions> conditionsOf(const Spectrum& spectrum) {
    const auto measured = Spectrum::timestampFromText(spectrum.timestamp());
    return MeasurementConditions::fromConfiguration(spectrum.config(),
                                                    measured.value_or(QDateTime()));
}

} // namespace

CorrectionProvenance::CorrectionProvenance(MainWindow* window, Spectrometer* device)
    : main_window(window)
    , spectrometer(device) {}

void CorrectionProvenance::backgroundTaken(const Spectrum& spectrum) {
    background_ = conditionsOf(spectrum);
    refresh();
}

void CorrectionProvenance::referenceTaken(const Spectrum& spectrum) {
    reference_ = conditionsOf(spectrum);
    refresh();
}

QString CorrectionProvenance::staleText(const std::optional<MeasurementConditions>& table,
                                        const std::optional<MeasurementConditions>& now) {
    // If either side is unknown, the result is empty, so the table is never marked stale on
    // missing information.
    if (!table || !now)
        return {};
    const QStringList differences = table->differences(*now);
    return differences.isEmpty()
               ? QString()
               : QStringLiteral("stale: ") + differences.join(QStringLiteral(", "));
}

void CorrectionProvenance::showLabel(const QString& what, bool present,
                                     const std::optional<MeasurementConditions>& table,
                                     const std::optional<MeasurementConditions>& now) {
    // Any name other than "Background" selects the reference label.
    QLabel* label = what == QLatin1String("Background") ? main_window->bg_selected_label
                                                        : main_window->ref_selected_label;
    // An absent table is never shown as stale, even if a record of it were still held.
    const QString stale_text = present ? staleText(table, now) : QString();
    const bool stale = !stale_text.isEmpty();
    // Example: a present table with no differences gives "Reference selected: True" in the default
    // style. With differences it gives "Background selected: True (stale: …)" in the warning
    // colour.
    label->setText(QStringLiteral("%1 selected: %2%3")
                       .arg(what, present ? QStringLiteral("True") : QStringLiteral("False"),
                            stale ? QStringLiteral(" (%1)").arg(stale_text) : QString()));
    label->setStyleSheet(stale ? WARNING_STYLE : QString());
    // The tooltip is set only when the table is present and its conditions are known; otherwise it
    // is cleared.
    label->setToolTip(present && table
                          ? QStringLiteral("%1 measured with %2").arg(what, table->description())
                          : QString());
}

void CorrectionProvenance::refresh() {
    const Processor* processor = spectrometer->processor;
    const bool has_background = !processor->background_data().isEmpty();
    const bool has_reference = !processor->reference_data().isEmpty();
    // A table that is gone takes what was known of it along.
    if (!has_background)
        background_.reset();
    if (!has_reference)
        reference_.reset();
    const auto now =
        MeasurementConditions::fromConfiguration(spectrometer->getExperimentConfiguration());

    showLabel(QStringLiteral("Background"), has_background, background_, now);
    showLabel(QStringLiteral("Reference"), has_reference, reference_, now);

    const QString stale = MeasurementConditions::staleWarning(processor->measurement_mode(),
                                                              background_, reference_, now);
    // Both labels are updated even before the main view exists; only the warning needs the view.
    if (!main_window->main_view)
        return;
    QLabel* warning = main_window->main_view->stale_warning_label;
    warning->setText(stale);
    warning->setVisible(!stale.isEmpty());
}
