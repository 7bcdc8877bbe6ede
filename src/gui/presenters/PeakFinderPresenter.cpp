#include "presenters/PeakFinderPresenter.h"

#include "app/Defaults.h"
#include "numeric/NumberText.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "views/PeakFinderView.h"

#include <QLineEdit>
#include <QSettings>

#include <cmath>

namespace {

const QString PEAK_FINDER_GROUP = QStringLiteral("Peak Finder");

// One condition: its key in the plot's map, its settings key and its default as Reset shows it.
struct Condition {
    QString key;
    QString setting;
    QString default_text;
};

// In the order of the window's edits: height, threshold, prominence, width.
QList<Condition> conditions() {
    return {
        {QStringLiteral("height"), QStringLiteral("Min Height"),
         PeakFinderPresenter::valueText(PeakFinderDefaults::MIN_HEIGHT)},
        {QStringLiteral("threshold"), QStringLiteral("Min Threshold"),
         PeakFinderPresenter::valueText(PeakFinderDefaults::MIN_THRESHOLD)},
        // The default prominence is a whole number and shows without a decimal point.
        {QStringLiteral("prominence"), QStringLiteral("Min Prominence"),
         QString::number(PeakFinderDefaults::MIN_PROMINENCE)},
        {QStringLiteral("width"), QStringLiteral("Min Width"),
         PeakFinderPresenter::valueText(PeakFinderDefaults::MIN_WIDTH)},
    };
}

} // namespace

PeakFinderPresenter::PeakFinderPresenter(PeakFinderView* peak_finder_view, MainWindow* window,
                                         SpectrometerPlotPresenter* plot, QObject* parent)
    : QObject(parent)
    , view(peak_finder_view)
    , main_window(window)
    , plot_presenter(plot) {}

QString PeakFinderPresenter::valueText(double value) {
    return NumberText::format(value);
}

void PeakFinderPresenter::populateWithValues() {
    if (!plot_presenter)
        return;
    const QList<Condition> all = conditions();
    for (int i = 0; i < all.size() && i < view->edits.size(); ++i)
        view->edits[i]->setText(valueText(plot_presenter->peak_properties.value(all[i].key)));
}

void PeakFinderPresenter::resetValues() {
    const QList<Condition> all = conditions();
    for (int i = 0; i < all.size() && i < view->edits.size(); ++i)
        view->edits[i]->setText(all[i].default_text);
}

void PeakFinderPresenter::updatePeakProperties() {
    if (!plot_presenter)
        return;
    const QList<Condition> all = conditions();
    for (int i = 0; i < all.size() && i < view->edits.size(); ++i) {
        // The Close button applies texts the validator has not passed: an empty text, a lone
        // "." or "e", or a number below 1. Only a finite number replaces the condition.
        const std::optional<double> value = NumberText::parseDouble(view->edits[i]->text());
        if (value && std::isfinite(*value))
            plot_presenter->peak_properties[all[i].key] = *value;
    }
    plot_presenter->toggleShowPeaks(
        plot_presenter->plot_properties.value(QStringLiteral("show_peaks"), 0));
    saveUserDefaults();
}

void PeakFinderPresenter::saveUserDefaults() {
    if (!plot_presenter)
        return;
    QSettings settings;
    settings.beginGroup(PEAK_FINDER_GROUP);
    for (const Condition& condition : conditions())
        settings.setValue(condition.setting, plot_presenter->peak_properties.value(condition.key));
    settings.endGroup();
}
