#include "presenters/PeakFinderPresenter.h"

#include "app/Defaults.h"
#include "numeric/NumberText.h"
#include "presenters/PlotSettings.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "views/PeakFinderView.h"

#include <QLineEdit>

#include <cmath>

namespace {

// One condition: its key in the plot's map and its default as Reset shows it.
struct Condition {
    QString key;
    QString default_text;
};

// In the order of the window's edits: height, threshold, prominence, width.
QList<Condition> conditions() {
    return {
        {PlotSettings::HEIGHT, PeakFinderPresenter::valueText(PeakFinderDefaults::MIN_HEIGHT)},
        {PlotSettings::THRESHOLD,
         PeakFinderPresenter::valueText(PeakFinderDefaults::MIN_THRESHOLD)},
        // The default prominence is a whole number and shows without a decimal point.
        {PlotSettings::PROMINENCE, QString::number(PeakFinderDefaults::MIN_PROMINENCE)},
        {PlotSettings::WIDTH, PeakFinderPresenter::valueText(PeakFinderDefaults::MIN_WIDTH)},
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
        plot_presenter->plot_properties.value(PlotSettings::SHOW_PEAKS, 0));
    saveUserDefaults();
}

void PeakFinderPresenter::saveUserDefaults() {
    if (!plot_presenter)
        return;
    PlotSettings::writePeakConditions(plot_presenter->peak_properties);
}
