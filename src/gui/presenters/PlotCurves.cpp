/*
 * Keeps one SpectrumCurve per workspace row in a list whose positions match the rows. It applies
 * pens, the band brush, baseline, z order and samples to those curves. Each entry also records its
 * show flag, colour and sample copies, so a row's state survives while its curve is off the plot.
 * Every method that takes an index ignores one outside the list. Curves are attached to the plot
 * given by setPlot, so setPlot has to come first for insert and raise to put anything on a plot.
 */
#include "presenters/PlotCurves.h"

#include "widgets/RgbColour.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include <algorithm>
#include <utility>

PlotCurves::PlotCurves(QBrush band)
    : band_(std::move(band)) {}

bool PlotCurves::isAttached(int index) const {
    // A row outside the list gives false before any entry is read; otherwise the curve counts as
    // attached when it reports a plot.
    return contains(index) && entries_.at(index).plot->plot() != nullptr;
}

SpectrumCurve& PlotCurves::insert(int index, const QVector<double>& x, const QVector<double>& y,
                                  const Rgb& colour, bool show, bool with_band) {
    Entry entry;
    entry.show = show;
    entry.colour = colour;
    entry.x = x;
    entry.y = y;
    // The curve lives behind a shared pointer, so the reference insert returns and the raw
    // pointers legend() hands out stay valid while the entry moves within the list.
    entry.plot = std::make_shared<SpectrumCurve>();
    SpectrumCurve& curve = *entry.plot;
    curve.setPen(toQColor(colour), PEN_WIDTH);
    curve.setBrush(with_band ? band_ : QBrush(Qt::NoBrush));
    curve.setBaseline(FILL_LEVEL);
    curve.setZ(CURVE_Z);
    curve.setSamples(entry.x, entry.y);
    // The plot's notice of the new item goes out before the entry is recorded.
    if (plot_)
        plot_->signalledAttach(entry.plot.get());
    // A hidden row still gets its curve built and announced, then taken off at once, so showing it
    // later needs no rebuild.
    if (!show)
        curve.detach();
    // Clamping appends an index past the end and prepends a negative one: with 3 entries, index 7
    // lands at 3 and -2 at 0.
    entries_.insert(std::clamp(index, 0, size()), std::move(entry));
    return curve;
}

void PlotCurves::remove(int index) {
    if (!contains(index))
        return;
    // Detached before the entry, and with it the shared pointer, is dropped.
    entries_.at(index).plot->detach();
    entries_.removeAt(index);
}

void PlotCurves::setShown(int index, bool show) {
    if (!contains(index))
        return;
    Entry& entry = entries_[index];
    entry.show = show;
    // Only hiding acts on the plot; a newly shown curve is attached later by raise or attachShown.
    if (!show)
        entry.plot->detach();
}

void PlotCurves::raise(int index) {
    if (!contains(index))
        return;
    // Attached again, the curve is drawn above all others of its level.
    SpectrumCurve& curve = *entries_.at(index).plot;
    curve.detach();
    curve.attach(plot_);
}

void PlotCurves::setSamples(int index, const QVector<double>& x, const QVector<double>& y) {
    if (!contains(index))
        return;
    Entry& entry = entries_[index];
    entry.x = x;
    entry.y = y;
    entry.plot->setSamples(x, y);
}

void PlotCurves::setColour(int index, const Rgb& colour) {
    if (!contains(index))
        return;
    Entry& entry = entries_[index];
    entry.colour = colour;
    entry.plot->setPen(toQColor(colour), PEN_WIDTH);
}

void PlotCurves::setBand(int index, bool on) {
    if (contains(index))
        entries_.at(index).plot->setBrush(on ? band_ : QBrush(Qt::NoBrush));
}

void PlotCurves::clearBands() {
    for (const Entry& entry : entries_)
        entry.plot->setBrush(Qt::NoBrush);
}

void PlotCurves::attachShown() {
    for (const Entry& entry : entries_) {
        // A shown curve already on a plot is left alone, which keeps its stacking; only shown
        // curves that are off the plot are attached.
        if (entry.show && !entry.plot->plot())
            entry.plot->attach(plot_);
        else if (!entry.show)
            entry.plot->detach();
    }
}

void PlotCurves::detachAll() {
    for (const Entry& entry : entries_)
        entry.plot->detach();
}

QRectF PlotCurves::shownBounds() const {
    QRectF bounds;
    for (const Entry& entry : entries_) {
        // Hidden curves, detached curves and curves with no finite sample add nothing to the
        // bounds.
        if (!entry.show || !entry.plot->plot() || !entry.plot->hasFiniteSamples())
            continue;
        const QRectF curve = entry.plot->boundingRect();
        // The first curve's rectangle starts the union and each later one widens it.
        bounds = bounds.isNull() ? curve : bounds.united(curve);
    }
    return bounds;
}

QVector<PlotExporter::LegendEntry>
PlotCurves::legend(const std::function<QString(int)>& name_of) const {
    QVector<PlotExporter::LegendEntry> entries;
    // The index passed to name_of is the entry's position, which is the workspace row.
    for (int row = 0; row < size(); ++row) {
        const Entry& entry = entries_.at(row);
        if (entry.show && entry.plot->plot())
            entries.append({entry.plot.get(), name_of(row)});
    }
    return entries;
}
