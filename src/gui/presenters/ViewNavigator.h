#pragma once

#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <utility>

class QAction;
class QMenu;
class QRubberBand;
class QwtPlot;

// Moving about a plot with the mouse, as common plotting tools do: drag a rectangle to zoom into
// it, turn the wheel to zoom about the pointer (with Ctrl along x only, with Shift along y only),
// drag with the middle button (or Ctrl and the left button) to pan, double-click to see all data.
// A right-click opens the view's menu: "View All", "Autoscale X", "Autoscale Y", "Export…" and
// "Copy Image" (the last two are signals for the plot's owner).
//
// The navigator only sets the plot's axis scales and emits navigated() after every change the
// user made, so that the owner can switch automatic scaling off. What "all data" is comes from
// the owner (setDataBounds).
class ViewNavigator : public QObject {
    Q_OBJECT

public:
    // The wheel's zoom for one notch: the view shrinks to this share of its span.
    static constexpr double WHEEL_STEP = 0.8;
    // A drag shorter than this (pixels, either way) zooms nothing.
    static constexpr int MIN_ZOOM_DRAG = 4;
    // Share of a fitted span added on either side.
    static constexpr double MARGIN = 0.02;

    explicit ViewNavigator(QwtPlot* plot, QObject* parent = nullptr);

    // The bounds of the data shown, in plot coordinates; an empty or invalid rectangle when
    // nothing is shown.
    void setDataBounds(std::function<QRectF()> bounds);

    // The span that shows values from `low` to `high`: MARGIN of the span more on either side,
    // or for a flat line MARGIN of its value (at least 0.5) either side.
    static std::pair<double, double> paddedSpan(double low, double high);

    // Fits both axes, x only or y only to the data (with a small margin on y); nothing without
    // data. They emit navigated().
    void viewAll();
    void autoscaleX();
    void autoscaleY();
    // Fits both axes to the data without counting as the user's navigation.
    bool fitToData();
    // Shows exactly this rectangle of plot coordinates.
    void zoomTo(const QRectF& area);
    // Shrinks (factor < 1) or widens each axis about a point in plot coordinates.
    void zoomAbout(const QPointF& centre, double x_factor, double y_factor);
    // Shifts the view by this much in plot coordinates.
    void panBy(double dx, double dy);

    QMenu* menu() const { return menu_; }
    QAction* view_all_action = nullptr;
    QAction* autoscale_x_action = nullptr;
    QAction* autoscale_y_action = nullptr;
    QAction* export_action = nullptr;
    QAction* copy_image_action = nullptr;

signals:
    // The user changed the view.
    void navigated();
    void exportRequested();
    void copyImageRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class Drag { None, Zoom, Pan };

    QPointF toPlot(const QPoint& canvas_position) const;
    // The data's bounds with the y margin; nothing without finite data.
    QRectF paddedBounds() const;
    void setScales(const QRectF& area, bool x, bool y);

    QwtPlot* const plot_;
    // The plot's canvas, kept so that events of a canvas being destroyed are told apart
    // without calling into its plot.
    QWidget* const canvas_;
    std::function<QRectF()> bounds_;
    QMenu* menu_ = nullptr;
    QRubberBand* band_ = nullptr;
    Drag drag_ = Drag::None;
    QPoint origin_;
    QPoint last_;
};
