/*
 * Reads and writes the plot's display options, peak search conditions and smoothing values through
 * QSettings, each set under its own group. The key tables in the anonymous namespace decide which
 * keys a read and its matching write cover, so both always handle the same set. Each call opens a
 * default-constructed QSettings, so all of them use the same store.
 */
#include "presenters/PlotSettings.h"

#include "app/Defaults.h"

#include <QSettings>

#include <utility>

namespace {

const QString PLOT_GROUP = QStringLiteral("Plot Properties");
const QString PEAK_FINDER_GROUP = QStringLiteral("Peak Finder");
const QString SMOOTHING_GROUP = QStringLiteral("Smoothing");

// The display options read and written; an option left out of this table is neither loaded nor
// saved.
const QString DISPLAY_OPTIONS[] = {PlotSettings::SHOW_GRID, PlotSettings::AUTORANGE,
                                   PlotSettings::SHOW_SPECTRUM, PlotSettings::SHOW_PEAKS,
                                   PlotSettings::SHOW_WIDTHS};

// A condition's key and the name it is stored under.
const std::pair<QString, QString> PEAK_CONDITIONS[] = {
    {PlotSettings::HEIGHT, QStringLiteral("Min Height")},
    {PlotSettings::THRESHOLD, QStringLiteral("Min Threshold")},
    {PlotSettings::PROMINENCE, QStringLiteral("Min Prominence")},
    {PlotSettings::WIDTH, QStringLiteral("Min Width")},
};

} // namespace

QMap<QString, int> PlotSettings::readDisplayOptions() {
    QSettings settings;
    settings.beginGroup(PLOT_GROUP);
    QMap<QString, int> options;
    for (const QString& key : DISPLAY_OPTIONS)
        options[key] = settings.value(key, 0).toInt() != 0 ? 1 : 0;
    return options;
}

void PlotSettings::writeDisplayOptions(const QMap<QString, int>& options) {
    QSettings settings;
    settings.beginGroup(PLOT_GROUP);
    for (const QString& key : DISPLAY_OPTIONS)
        settings.setValue(key, options.value(key, 0));
}

QMap<QString, double> PlotSettings::defaultPeakConditions() {
    return {{HEIGHT, PeakFinderDefaults::MIN_HEIGHT},
            {THRESHOLD, PeakFinderDefaults::MIN_THRESHOLD},
            {PROMINENCE, PeakFinderDefaults::MIN_PROMINENCE},
            {WIDTH, PeakFinderDefaults::MIN_WIDTH}};
}

QMap<QString, double> PlotSettings::readPeakConditions() {
    const QMap<QString, double> defaults = defaultPeakConditions();
    QSettings settings;
    settings.beginGroup(PEAK_FINDER_GROUP);
    QMap<QString, double> conditions;
    for (const auto& [key, name] : PEAK_CONDITIONS)
        conditions[key] = settings.value(name, defaults.value(key)).toDouble();
    return conditions;
}

void PlotSettings::writePeakConditions(const QMap<QString, double>& conditions) {
    QSettings settings;
    settings.beginGroup(PEAK_FINDER_GROUP);
    for (const auto& [key, name] : PEAK_CONDITIONS)
        settings.setValue(name, conditions.value(key));
}

PlotSettings::Smoothing PlotSettings::readSmoothing() {
    QSettings settings;
    settings.beginGroup(SMOOTHING_GROUP);
    Smoothing smoothing;
    // Stored as 0 or 1, the same form writeSmoothing writes.
    smoothing.enabled = settings.value(QStringLiteral("enabled"), 0).toInt() != 0;
    // A missing points or order keeps the struct's default, 20 or 2.
    smoothing.points = settings.value(QStringLiteral("points"), smoothing.points).toInt();
    smoothing.order = settings.value(QStringLiteral("order"), smoothing.order).toInt();
    return smoothing;
}

void PlotSettings::writeSmoothing(const Smoothing& smoothing) {
    QSettings settings;
    settings.beginGroup(SMOOTHING_GROUP);
    settings.setValue(QStringLiteral("enabled"), smoothing.enabled ? 1 : 0);
    settings.setValue(QStringLiteral("points"), smoothing.points);
    settings.setValue(QStringLiteral("order"), smoothing.order);
}
