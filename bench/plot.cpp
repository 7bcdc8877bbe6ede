// Cost of keeping the spectrum plot live: with 50 curves of 3694 points on the plot, one new
// curve replaces the oldest (as during a continuous run with the curve limit reached), the y range
// is fitted to it and the plot is redrawn, offscreen. The "band" variant fills the newest curve
// with the visible-colour gradient, as with Spectrum Colours on.

#include "support/LampSpectrum.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include <QImage>
#include <benchmark/benchmark.h>
#include <qwt_plot_canvas.h>
#include <qwt_scale_engine.h>

#include <cmath>
#include <deque>
#include <memory>

namespace {

constexpr int PIXELS = LampSpectrum::PIXELS;
constexpr int CURVES = 50;

void addCurveAndReplot(benchmark::State& state) {
    const bool band = state.range(0) != 0;
    WhitePlot plot(QStringLiteral("Wavelength"), QStringLiteral("nm"), QStringLiteral("Counts"));
    plot.setAutoDelete(false);
    plot.resize(1200, 700);
    plot.axisScaleEngine(QwtPlot::xBottom)->setAttribute(QwtScaleEngine::Floating, true);
    plot.setAxisAutoScale(QwtPlot::xBottom, true);
    if (auto* canvas = qobject_cast<QwtPlotCanvas*>(plot.canvas()))
        canvas->setPaintAttribute(QwtPlotCanvas::ImmediatePaint, true);
    plot.show();

    const QVector<double> x = LampSpectrum::wavelengths();
    QVector<QVector<double>> spectra;
    for (unsigned seed = 0; seed < 8; ++seed)
        spectra << LampSpectrum::values(seed);
    const QBrush brush = SpectrumCurve::visibleBand();

    std::deque<std::unique_ptr<SpectrumCurve>> curves;
    int next = 0;
    const auto addCurve = [&] {
        auto curve = std::make_unique<SpectrumCurve>();
        curve->setPen(QColor(255, 0, 0), 1.2);
        curve->setBaseline(0.0);
        curve->setSamples(x, spectra.at(next++ % spectra.size()));
        if (band) {
            if (!curves.empty())
                curves.back()->setBrush(Qt::NoBrush);
            curve->setBrush(brush);
        }
        curve->attach(&plot);
        const QRectF bounds = curve->boundingRect();
        plot.setAxisScale(QwtPlot::yLeft, bounds.top() - 0.02 * bounds.height(),
                          bounds.bottom() + 0.02 * bounds.height());
        curves.push_back(std::move(curve));
        if (int(curves.size()) > CURVES)
            curves.pop_front();
    };
    // The widget drawn into an image as the screen would get it: axes, grid-free canvas, curves.
    QImage image(plot.size(), QImage::Format_ARGB32_Premultiplied);
    const auto draw = [&] {
        plot.replot();
        plot.render(&image);
    };
    for (int i = 0; i < CURVES; ++i)
        addCurve();
    draw();

    for (auto _ : state) {
        addCurve();
        draw();
    }
    state.SetLabel(band ? "50 curves; newest with band" : "50 curves");
}

} // namespace

BENCHMARK(addCurveAndReplot)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
