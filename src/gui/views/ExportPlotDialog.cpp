/*
 * Asks where and how large to export a plot: a save-file dialog picks the path and its kind, then
 * a modal form of spin boxes picks width and height in millimetres and the resolution. The form's
 * constructor loads the last chosen values from a settings group, and ask writes the accepted
 * values back to that group. Cancelling either step returns no value and leaves the stored values
 * as they were. The file itself is written by the caller.
 */
#include "views/ExportPlotDialog.h"

#include "presenters/ExportFolder.h"

#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QSettings>
#include <QSpinBox>

namespace {

// Settings group for the keys width_mm, height_mm and dpi; the constructor reads them and ask
// writes them, so both must use the same names.
const QString GROUP = QStringLiteral("Plot Export");
// The three filter strings build the file dialog's filter list and are also compared by equality
// in ask to choose the appended suffix, so changing one text changes both uses.
const QString PNG_FILTER = QStringLiteral("PNG image (*.png)");
const QString SVG_FILTER = QStringLiteral("SVG drawing (*.svg)");
const QString PDF_FILTER = QStringLiteral("PDF document (*.pdf)");

} // namespace

ExportPlotDialog::ExportPlotDialog(QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("export_plot_dialog"));
    setWindowTitle(QStringLiteral("Export Plot"));
    auto* form = new QFormLayout(this);
    width_spinbox = new QDoubleSpinBox(this);
    height_spinbox = new QDoubleSpinBox(this);
    for (QDoubleSpinBox* box : {width_spinbox, height_spinbox}) {
        // A stored or default size outside 10 to 1000 mm is clamped by the spin box when
        // setOptions sets it.
        box->setRange(10.0, 1000.0);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" mm"));
    }
    resolution_spinbox = new QSpinBox(this);
    // A stored resolution outside 36 to 2400 dpi is likewise clamped on setValue.
    resolution_spinbox->setRange(36, 2400);
    resolution_spinbox->setSuffix(QStringLiteral(" dpi"));
    form->addRow(QStringLiteral("Width:"), width_spinbox);
    form->addRow(QStringLiteral("Height:"), height_spinbox);
    form->addRow(QStringLiteral("Resolution:"), resolution_spinbox);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);

    QSettings settings;
    settings.beginGroup(GROUP);
    // A default-constructed Options supplies the value for any key missing from the settings, as
    // on the first export.
    const PlotExporter::Options start;
    // Runs after all three spin boxes exist, since setOptions writes straight into them.
    setOptions(
        {QSizeF(settings.value(QStringLiteral("width_mm"), start.size_mm.width()).toDouble(),
                settings.value(QStringLiteral("height_mm"), start.size_mm.height()).toDouble()),
         settings.value(QStringLiteral("dpi"), start.dots_per_inch).toInt()});
}

PlotExporter::Options ExportPlotDialog::options() const {
    return {QSizeF(width_spinbox->value(), height_spinbox->value()), resolution_spinbox->value()};
}

void ExportPlotDialog::setOptions(const PlotExporter::Options& options) {
    width_spinbox->setValue(options.size_mm.width());
    height_spinbox->setValue(options.size_mm.height());
    resolution_spinbox->setValue(options.dots_per_inch);
}

std::optional<std::pair<QString, PlotExporter::Options>> ExportPlotDialog::ask(QWidget* parent) {
    // Starts as PNG; getSaveFileName overwrites it with the filter the user ended on, which then
    // decides the appended suffix.
    QString filter = PNG_FILTER;
    QString path = QFileDialog::getSaveFileName(
        parent, QStringLiteral("Export Plot"), ExportFolder::startPath(QStringLiteral("plot.png")),
        QStringList{PNG_FILTER, SVG_FILTER, PDF_FILTER}.join(QStringLiteral(";;")), &filter);
    // An empty path means the file dialog was cancelled, so the size form is never shown.
    if (path.isEmpty())
        return std::nullopt;
    // A name without a known suffix takes the chosen kind's.
    if (!PlotExporter::formats().contains(QFileInfo(path).suffix().toLower()))
        path += filter == SVG_FILTER   ? QStringLiteral(".svg")
                : filter == PDF_FILTER ? QStringLiteral(".pdf")
                                       : QStringLiteral(".png");
    // The file is chosen before this form appears; cancelling the form after picking a file still
    // returns no value.
    ExportPlotDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const PlotExporter::Options chosen = dialog.options();
    // Written only once the form was accepted, so the next dialog opens with these values.
    QSettings settings;
    settings.beginGroup(GROUP);
    settings.setValue(QStringLiteral("width_mm"), chosen.size_mm.width());
    settings.setValue(QStringLiteral("height_mm"), chosen.size_mm.height());
    settings.setValue(QStringLiteral("dpi"), chosen.dots_per_inch);
    return std::make_pair(path, chosen);
}
