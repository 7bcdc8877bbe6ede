/*
 * Builds the plot's display panel: a group of five check boxes and a cursor group with X and Y
 * labels, side by side in one grid row. Each box's stateChanged is wired to its own handler, which
 * passes the new state to the plot presenter copied from the plot view at construction. Without a
 * plot view there is no presenter, and every handler does nothing. The boxes start unchecked and
 * are connected only after all of them are built, so construction sends nothing to the presenter.
 */
#include "views/PlotDisplayPropertiesView.h"

#include "presenters/SpectrometerPlotPresenter.h"
#include "views/SpectrometerPlotView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace {

// Every box starts unchecked; no signal is connected yet, so this sets no state on the presenter.
QCheckBox* makeCheckBox(const char* name, const QString& text, const QString& tool_tip,
                        QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setToolTip(tool_tip);
    box->setChecked(false);
    return box;
}

} // namespace

PlotDisplayPropertiesView::PlotDisplayPropertiesView(SpectrometerPlotView* plot_view,
                                                     QWidget* parent)
    : QWidget(parent ? parent : plot_view)
    , presenter(plot_view ? plot_view->presenter : nullptr) {
    setObjectName(QStringLiteral("plot_properties_view"));
    auto* grid = new QGridLayout(this);
    grid->setObjectName(QStringLiteral("plot_properties_layout"));
    grid->setContentsMargins(5, 0, 5, 0);
    // Column 1 holds the cursor group, which keeps at least 90 px whatever its labels show.
    grid->setColumnMinimumWidth(1, 90);

    show_groupbox = new QGroupBox(QStringLiteral("Plot Properties"), this);
    show_groupbox->setObjectName(QStringLiteral("show_groupbox"));
    auto* show_grid = new QGridLayout(show_groupbox);
    autorange_checkbox = makeCheckBox(
        "autorange_checkbox", QStringLiteral("Autoscale"),
        QStringLiteral("Automatically scale the plot axes to the latest spectrum"), show_groupbox);
    show_grid_checkbox = makeCheckBox("show_grid_checkbox", QStringLiteral("Grid"),
                                      QStringLiteral("Show grid on the plot"), show_groupbox);
    find_peaks_checkbox = makeCheckBox("find_peaks_checkbox", QStringLiteral("Peaks"),
                                       QStringLiteral("Show peaks on the plot"), show_groupbox);
    widths_checkbox =
        makeCheckBox("widths_checkbox", QStringLiteral("Widths"),
                     QStringLiteral("Show peak widths on the plot. Each width is read between the "
                                    "whole pixels its half-height crossings fall "
                                    "in, so it steps by one pixel's spacing."),
                     show_groupbox);
    show_spectrum_checkbox =
        makeCheckBox("show_spectrum_checkbox", QStringLiteral("Spectrum Colours"),
                     QStringLiteral("Show spectrum colours on the plot"), show_groupbox);
    show_grid->addWidget(autorange_checkbox, 0, 0);
    show_grid->addWidget(show_grid_checkbox, 0, 1);
    show_grid->addWidget(find_peaks_checkbox, 0, 2);
    // The long "Spectrum Colours" spans the two short boxes above it, so that the group is no
    // wider than its first row: with a large desktop font the row of panels under the plot
    // still fits a 1366 px screen.
    show_grid->addWidget(show_spectrum_checkbox, 1, 0, 1, 2);
    // Widths sits under Peaks in column 2, beside the spanning Spectrum Colours box.
    show_grid->addWidget(widths_checkbox, 1, 2);
    grid->addWidget(show_groupbox, 0, 0);

    cursor_pos_groupbox = new QGroupBox(QStringLiteral("Cursor"), this);
    cursor_pos_groupbox->setObjectName(QStringLiteral("cursor_pos_groupbox"));
    auto* cursor_grid = new QGridLayout(cursor_pos_groupbox);
    x_pos_label = new QLabel(QStringLiteral("X:"), cursor_pos_groupbox);
    x_pos_label->setObjectName(QStringLiteral("x_pos_label"));
    y_pos_label = new QLabel(QStringLiteral("Y:"), cursor_pos_groupbox);
    y_pos_label->setObjectName(QStringLiteral("y_pos_label"));
    cursor_grid->addWidget(x_pos_label, 0, 0);
    cursor_grid->addWidget(y_pos_label, 1, 0);
    grid->addWidget(cursor_pos_groupbox, 0, 1);

    // This order differs from the grid's layout; code walking the list meets peaks, widths, grid,
    // autorange, then colours.
    checkboxes = {find_peaks_checkbox, widths_checkbox, show_grid_checkbox, autorange_checkbox,
                  show_spectrum_checkbox};

    makeConnections();
}

void PlotDisplayPropertiesView::makeConnections() {
    // stateChanged gives the Qt::CheckState as an int (0 unchecked, 2 checked, 1 only for tristate
    // boxes), which each handler passes on unchanged.
    connect(show_spectrum_checkbox, &QCheckBox::stateChanged, this,
            &PlotDisplayPropertiesView::showSpectrum);
    connect(find_peaks_checkbox, &QCheckBox::stateChanged, this,
            &PlotDisplayPropertiesView::showPeaks);
    connect(widths_checkbox, &QCheckBox::stateChanged, this,
            &PlotDisplayPropertiesView::showWidths);
    connect(show_grid_checkbox, &QCheckBox::stateChanged, this,
            &PlotDisplayPropertiesView::showGrid);
    connect(autorange_checkbox, &QCheckBox::stateChanged, this,
            &PlotDisplayPropertiesView::autorange);
}

// With no presenter the box still toggles on screen, but the plot is not told.
void PlotDisplayPropertiesView::showSpectrum(int checked) {
    if (presenter)
        presenter->toggleShowVisibleSpectrum(checked);
}

void PlotDisplayPropertiesView::showPeaks(int checked) {
    if (presenter)
        presenter->toggleShowPeaks(checked);
}

// Widths is its own toggle; this handler does not look at the Peaks box.
void PlotDisplayPropertiesView::showWidths(int checked) {
    if (presenter)
        presenter->toggleShowWidths(checked);
}

void PlotDisplayPropertiesView::showGrid(int checked) {
    if (presenter)
        presenter->toggleShowGrid(checked);
}

// Forwards the same int as the others; what checking it does to the axes is left to the presenter.
void PlotDisplayPropertiesView::autorange(int checked) {
    if (presenter)
        presenter->toggleAutorange(checked);
}
