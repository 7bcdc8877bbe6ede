#include "presenters/CorrectionProvenance.h"

#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "protocol/DeviceCommands.h"
#include "shell/MainWindow.h"
#include "views/MainView.h"

#include <QLabel>

namespace {

const QString WARNING_STYLE = QStringLiteral("QLabel { color: #c87000; }");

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
    if (!table || !now)
        return {};
    const QStringList differences = table->differences(*now);
    return differences.isEmpty()
               ? QString()
               : QStringLiteral("stale: ") + differences.join(QStringLiteral(", "));
}

bool CorrectionProvenance::showLabel(const QString& what, bool present,
                                     const std::optional<MeasurementConditions>& table,
                                     const std::optional<MeasurementConditions>& now, bool& stale) {
    QLabel* label = what == QLatin1String("Background") ? main_window->bg_selected_label
                                                        : main_window->ref_selected_label;
    const QString stale_text = present ? staleText(table, now) : QString();
    stale = !stale_text.isEmpty();
    label->setText(QStringLiteral("%1 selected: %2%3")
                       .arg(what, present ? QStringLiteral("True") : QStringLiteral("False"),
                            stale ? QStringLiteral(" (%1)").arg(stale_text) : QString()));
    label->setStyleSheet(stale ? WARNING_STYLE : QString());
    label->setToolTip(present && table
                          ? QStringLiteral("%1 measured with %2").arg(what, table->description())
                          : QString());
    return present;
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

    bool background_stale = false;
    bool reference_stale = false;
    showLabel(QStringLiteral("Background"), has_background, background_, now, background_stale);
    showLabel(QStringLiteral("Reference"), has_reference, reference_, now, reference_stale);

    // Which tables the type in force uses.
    const QString mode = processor->measurement_mode();
    const QStringList types = DeviceCommands::MEASUREMENTS();
    const bool uses_background = mode != types.at(0);
    const bool uses_reference = mode == types.at(3) || mode == types.at(4);
    QStringList stale;
    if (uses_background && background_stale)
        stale << QStringLiteral("the background (%1)")
                     .arg(background_->differences(*now).join(QStringLiteral(", ")));
    if (uses_reference && reference_stale)
        stale << QStringLiteral("the reference (%1)")
                     .arg(reference_->differences(*now).join(QStringLiteral(", ")));
    if (!main_window->main_view)
        return;
    QLabel* warning = main_window->main_view->stale_warning_label;
    if (stale.isEmpty()) {
        warning->hide();
        warning->clear();
        return;
    }
    warning->setText(QStringLiteral("Warning: %1 %2 measured with other settings than those in "
                                    "force; %3 values may be off.")
                         .arg(stale.join(QStringLiteral(" and ")),
                              stale.size() > 1 ? QStringLiteral("were") : QStringLiteral("was"),
                              mode));
    warning->show();
}
