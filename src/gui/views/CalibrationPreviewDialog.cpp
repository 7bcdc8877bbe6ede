/*
 * Draws a spectrum against given wavelengths, marks each lamp line inside the plotted range with a
 * vertical marker, and shows a summary text and buttons below the plot. The constructor does all
 * the work and keeps the plot, label and button box as public members. The x range comes from the
 * first and last wavelength, and each marker's colour and dash depend on whether some point
 * wavelength lies near its line.
 */
#include "views/CalibrationPreviewDialog.h"

#include "widgets/WhitePlot.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPen>
#include <QPushButton>
#include <QVBoxLayout>
#include <qwt_plot_curve.h>
#include <qwt_plot_marker.h>

#include <algorithm>
#include <cmath>

CalibrationPreviewDialog::CalibrationPreviewDialog(const QVector<double>& wavelengths,
                                                   const QVector<double>& values,
                                                   const QVector<LampLine>& lamp_lines,
                                                   const QVector<double>& point_wavelengths,
                                                   const QString& summary, bool asking,
                                                   QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("calibration_preview"));
    setWindowTitle(QStringLiteral("Calibration Preview"));

    plot = new WhitePlot(QStringLiteral("Wavelength"), QStringLiteral("nm"),
                         QStringLiteral("Counts"), {}, false, this);
    plot->setObjectName(QStringLiteral("preview_plot"));
    auto* curve = new QwtPlotCurve(QStringLiteral("Spectrum"));
    curve->setPen(QColor(30, 30, 30), 1.0);
    curve->setSamples(wavelengths, values);
    curve->attach(plot);

    // An empty wavelength list leaves the axis at 0 to 1; otherwise the min and max of the two
    // ends allow descending as well as ascending data, e.g. first 900 and last 400 give 400 to
    // 900.
    double low = 0.0;
    double high = 1.0;
    if (!wavelengths.isEmpty()) {
        low = std::min(wavelengths.first(), wavelengths.last());
        high = std::max(wavelengths.first(), wavelengths.last());
    }
    for (const LampLine& line : lamp_lines) {
        if (line.wavelength < low || line.wavelength > high)
            continue;
        // A line counts as used when some point wavelength lies within 0.05 nm of it: a point at
        // 546.10 matches a line at 546.07 (0.03 apart), one at 546.20 does not.
        const bool used = std::any_of(
            point_wavelengths.cbegin(), point_wavelengths.cend(),
            [&line](double wavelength) { return std::fabs(wavelength - line.wavelength) < 0.05; });
        auto* marker = new QwtPlotMarker;
        marker->setLineStyle(QwtPlotMarker::VLine);
        marker->setXValue(line.wavelength);
        marker->setLinePen(used ? QColor(0, 150, 70) : QColor(150, 150, 150), 1.0,
                           used ? Qt::SolidLine : Qt::DashLine);
        // One below the curve's z, the marker is drawn before the curve, so the spectrum stays on
        // top of it.
        marker->setZ(curve->z() - 1.0);
        marker->attach(plot);
    }
    plot->setAxisScale(QwtPlot::xBottom, low, high);
    plot->setAxisAutoScale(QwtPlot::yLeft, true);
    plot->replot();

    summary_label = new QLabel(summary, this);
    summary_label->setObjectName(QStringLiteral("preview_summary"));
    summary_label->setWordWrap(true);

    buttons = new QDialogButtonBox(this);
    // The added Write to Device button has the accept role, so it emits accepted and exec()
    // returns Accepted; Cancel and Close emit rejected and end in reject().
    if (asking) {
        buttons->addButton(QStringLiteral("Write to Device"), QDialogButtonBox::AcceptRole);
        buttons->addButton(QDialogButtonBox::Cancel);
    } else {
        buttons->addButton(QDialogButtonBox::Close);
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(plot, 1);
    layout->addWidget(summary_label);
    layout->addWidget(buttons);
    resize(900, 520);
}
