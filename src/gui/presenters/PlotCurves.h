#pragma once

#include "data/Rgb.h"
#include "presenters/PlotExporter.h"

#include <QBrush>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

class SpectrumCurve;
class WhitePlot;

// The spectrum curves of the plot, one entry per workspace row at the row's position. Each entry
// keeps its curve object for the row's whole life; the curve is on the plot while the row is
// shown. This class sets pens, the colour band's brush and the stacking; its owner decides when
// and redraws.
class PlotCurves {
public:
    // What the plot holds for one workspace row.
    struct Entry {
        // The row's curve; the same object for the row's whole life, on the plot while shown.
        std::shared_ptr<SpectrumCurve> plot;
        // Whether the row is checked, i.e. whether its curve belongs on the plot.
        bool show = true;
        // The pen colour: pure red for a curve added during a continuous run until it is
        // refreshed, the spectrum's colour otherwise.
        Rgb colour;
        QVector<double> x;
        QVector<double> y;
    };

    static constexpr double PEN_WIDTH = 1.2;
    static constexpr double FILL_LEVEL = 0.0;
    // Above the grid, below the peak and width markers.
    static constexpr double CURVE_Z = 20.0;

    // `band` is the brush of the visible-colour band under a curve.
    explicit PlotCurves(QBrush band);

    void setPlot(WhitePlot* plot) { plot_ = plot; }
    const QBrush& band() const { return band_; }

    const QList<Entry>& entries() const { return entries_; }
    int size() const { return int(entries_.size()); }
    bool contains(int index) const { return index >= 0 && index < entries_.size(); }
    // Whether the row's curve belongs on the plot; false for a row without an entry.
    bool isShown(int index) const { return contains(index) && entries_.at(index).show; }
    // Whether the row's curve is on the plot now.
    bool isAttached(int index) const;

    // A new entry at `index` (clamped to the list), its curve over x and y in `colour`, with the
    // band when `with_band`. The curve goes on the plot with the plot's notice of a new item,
    // and comes off again at once when not `show`.
    SpectrumCurve& insert(int index, const QVector<double>& x, const QVector<double>& y,
                          const Rgb& colour, bool show, bool with_band);
    // Takes the curve off the plot and forgets the entry.
    void remove(int index);
    // Empties the list (the curves leave the plot as they go).
    void clear() { entries_.clear(); }

    // Records whether the row belongs on the plot; a hidden row's curve leaves it.
    void setShown(int index, bool show);
    // Puts the curve on the plot above all others.
    void raise(int index);
    void setSamples(int index, const QVector<double>& x, const QVector<double>& y);
    void setColour(int index, const Rgb& colour);
    // The band under one curve, or under none.
    void setBand(int index, bool on);
    void clearBands();
    // Puts the shown entries' curves on the plot and takes the hidden ones off.
    void attachShown();
    void detachAll();

    // The bounds of the attached curves' finite samples; an invalid rectangle when there are
    // none.
    QRectF shownBounds() const;
    // The attached curves with the names `name_of` gives their rows.
    QVector<PlotExporter::LegendEntry> legend(const std::function<QString(int)>& name_of) const;

private:
    WhitePlot* plot_ = nullptr;
    QBrush band_;
    QList<Entry> entries_;
};
