#include "presenters/PlotExporter.h"

#include <QFileInfo>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>
#include <QSvgGenerator>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_item.h>
#include <qwt_plot_renderer.h>

#include <cmath>
#include <vector>

namespace {

constexpr double MM_PER_INCH = 25.4;

// The legend for the length of one export: the named curves in it, every other item out; all
// as they were afterwards.
class ExportLegend {
public:
    ExportLegend(QwtPlot* plot, const QVector<PlotExporter::LegendEntry>& entries)
        : plot_(plot) {
        for (QwtPlotItem* item : plot_->itemList()) {
            saved_.push_back({item, item->testItemAttribute(QwtPlotItem::Legend), item->title()});
            item->setItemAttribute(QwtPlotItem::Legend, false);
        }
        for (const auto& [item, name] : entries) {
            if (!item || item->plot() != plot_)
                continue;
            item->setTitle(name);
            item->setItemAttribute(QwtPlotItem::Legend, true);
        }
        // A plot with a legend of its own keeps it; it shows the named curves now.
        inserted_ = !entries.isEmpty() && !plot_->legend();
        if (inserted_)
            plot_->insertLegend(new QwtLegend(), QwtPlot::BottomLegend);
    }
    ~ExportLegend() {
        if (inserted_)
            plot_->insertLegend(nullptr);
        for (const Saved& saved : saved_) {
            saved.item->setTitle(saved.title);
            saved.item->setItemAttribute(QwtPlotItem::Legend, saved.in_legend);
        }
    }
    ExportLegend(const ExportLegend&) = delete;
    ExportLegend& operator=(const ExportLegend&) = delete;

private:
    struct Saved {
        QwtPlotItem* item;
        bool in_legend;
        QwtText title;
    };
    QwtPlot* const plot_;
    std::vector<Saved> saved_;
    bool inserted_ = false;
};

// Draws the plot into `area` of a painter's device, its background included.
void render(QwtPlot* plot, QPainter* painter, const QRectF& area) {
    QwtPlotRenderer renderer;
    renderer.setDiscardFlag(QwtPlotRenderer::DiscardBackground, false);
    renderer.render(plot, painter, area);
}

// The plot as an image of `pixels` on white, at `dots_per_metre` (the screen's when 0): text in
// points and lines are drawn at that resolution.
QImage renderImage(QwtPlot* plot, const QSize& pixels, int dots_per_metre = 0) {
    QImage picture(pixels, QImage::Format_ARGB32);
    // Set before painting: the renderer scales fonts and pens by the image's resolution over the
    // screen's.
    if (dots_per_metre > 0) {
        picture.setDotsPerMeterX(dots_per_metre);
        picture.setDotsPerMeterY(dots_per_metre);
    }
    picture.fill(Qt::white);
    QPainter painter(&picture);
    render(plot, &painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return picture;
}

} // namespace

const QStringList& PlotExporter::formats() {
    static const QStringList kinds{QStringLiteral("png"), QStringLiteral("svg"),
                                   QStringLiteral("pdf")};
    return kinds;
}

QString PlotExporter::exportTo(QwtPlot* plot, const QVector<LegendEntry>& legend,
                               const QString& path, const Options& options) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (!formats().contains(suffix))
        return QStringLiteral("%1 is not a PNG, SVG or PDF file name").arg(path);
    if (!(options.size_mm.width() > 0.0) || !(options.size_mm.height() > 0.0) ||
        options.dots_per_inch <= 0)
        return QStringLiteral("The size and resolution must be positive");

    // Written beside the target and moved over it whole: a failed export leaves no fragment
    // and no earlier file damaged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    {
        const ExportLegend in_legend(plot, legend);
        const double dpi = options.dots_per_inch;
        const QSizeF dots(options.size_mm.width() / MM_PER_INCH * dpi,
                          options.size_mm.height() / MM_PER_INCH * dpi);
        if (suffix == QLatin1String("png")) {
            const int dots_per_metre = int(std::lround(dpi / MM_PER_INCH * 1000.0));
            const QImage picture = renderImage(
                plot, QSize(int(std::lround(dots.width())), int(std::lround(dots.height()))),
                dots_per_metre);
            if (!picture.save(&file, "PNG"))
                return QStringLiteral("Cannot write %1: the image could not be encoded").arg(path);
        } else if (suffix == QLatin1String("svg")) {
            QSvgGenerator generator;
            generator.setOutputDevice(&file);
            generator.setResolution(options.dots_per_inch);
            generator.setSize(dots.toSize());
            generator.setViewBox(QRectF(QPointF(0, 0), dots));
            generator.setTitle(QStringLiteral("Spectra"));
            QPainter painter;
            if (!painter.begin(&generator))
                return QStringLiteral("Cannot write %1").arg(path);
            render(plot, &painter, QRectF(QPointF(0, 0), dots));
        } else {
            QPdfWriter writer(&file);
            writer.setPageSize(QPageSize(options.size_mm, QPageSize::Millimeter));
            writer.setPageMargins(QMarginsF(0, 0, 0, 0));
            writer.setResolution(options.dots_per_inch);
            writer.setTitle(QStringLiteral("Spectra"));
            QPainter painter;
            if (!painter.begin(&writer))
                return QStringLiteral("Cannot write %1").arg(path);
            render(plot, &painter, QRectF(0, 0, writer.width(), writer.height()));
        }
        if (file.error() != QFileDevice::NoError)
            return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    }
    if (!file.commit())
        return QStringLiteral("Cannot write %1: %2").arg(path, file.errorString());
    return {};
}

QImage PlotExporter::image(QwtPlot* plot, const QVector<LegendEntry>& legend, const QSize& pixels) {
    const ExportLegend in_legend(plot, legend);
    return renderImage(plot, pixels);
}
