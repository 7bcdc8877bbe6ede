/*
 * Runs the calibration tool's guided mode and its history. findLines reads the first checked
 * spectrum, passes it with the chosen lamp to GuidedCalibration::calibrate, and fills the points
 * table through fillTable. Every later table change runs refresh, which parses the rows, refits
 * them and rewrites the residual column, the summary label and the button states. fit_ keeps the
 * last refresh's result, which preview draws and recordWritten stores, while lamp_, found_note_
 * and mismatch_ change only after a successful Find Lines. restorePrevious turns this device's
 * history entries into choices, checks the chosen one against coefficients read back from the
 * device, writes it through the calibration presenter and records the restore as an entry of its
 * own.
 */
#include "presenters/GuidedCalibrationPresenter.h"

#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "numeric/NumberText.h"
#include "presenters/CalibrationPresenter.h"
#include "shell/MainWindow.h"
#include "views/CalibrationHistoryDialog.h"
#include "views/CalibrationPreviewDialog.h"
#include "views/CalibrationToolView.h"
#include "views/CalibrationView.h"
#include "views/WorkspaceView.h"
#include "widgets/Confirm.h"
#include "widgets/NotifyUser.h"

#include <QComboBox>
#include <QLabel>
#include <QLoggingCategory>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <optional>

// The category's threshold is QtInfoMsg, so debug messages of this category stay off unless
// logging rules enable them.
Q_LOGGING_CATEGORY(lcGuidedCalibration, "presenters.GuidedCalibrationPresenter", QtInfoMsg)

namespace {

// Light red fill for the residual cell of a ticked row that the fit flags as an outlier.
const QColor OUTLIER_BACKGROUND(255, 205, 205);

// Three decimals and the unit, so 0.01234 reads as "0.012 nm".
QString nm(double value) {
    return QStringLiteral("%1 nm").arg(value, 0, 'f', 3);
}

// Why a found line is left out of the fit.
QString leftOutReason(const GuidedCalibration::Match& match) {
    // The outlier test comes first, so a match that is both an outlier and crowded gets the
    // outlier reason. Any other unused match falls through to the faint reason.
    if (match.outlier)
        return QStringLiteral("Left out: its residual stands out from the rest. Tick to use it.");
    if (match.crowded)
        return QStringLiteral("Left out: another line of the lamp overlaps it and pulls its "
                              "centre. Tick to use it.");
    return QStringLiteral("Left out: too faint against the noise for a sure centre. Tick to use "
                          "it.");
}

// Two significant digits, enough to tell 0.012 from 1.3.
QString uncertaintyText(double value) {
    // With 'g' and precision 2, 0.01234 gives "0.012" and 1.345 gives "1.3", while 1234 switches
    // to "1.2e+03".
    return QString::number(value, 'g', 2);
}

// The "lamp" of the history entry a restore writes.
const QString RESTORED = QStringLiteral("Restore Previous");
// Fills history cells that have no value: the error and point count of restores and of the
// "before" row.
const QString NONE = QStringLiteral("—");

// Minutes only, so two calibrations within the same minute show the same date.
QString dateText(const QDateTime& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

// What a calibration of the history came from.
QString sourceText(const CalibrationHistory::Entry& entry) {
    // recordWritten stores an empty lamp name when the table did not come from Find Lines, so an
    // empty name means hand-picked points.
    if (entry.lamp.isEmpty())
        return QStringLiteral("points by hand");
    if (entry.lamp == RESTORED)
        return RESTORED;
    // A lamp named "Neon" gives "Neon lamp".
    return QStringLiteral("%1 lamp").arg(entry.lamp);
}

// "of 2026-12-17 09:30 (Neon lamp)": which calibration, in a sentence.
QString ofText(const CalibrationHistory::Entry& entry) {
    return QStringLiteral("of %1 (%2)").arg(dateText(entry.date), sourceText(entry));
}

// Six significant digits each, joined by ", ". An empty vector gives an empty string.
QString coefficientsText(const std::vector<double>& coefficients) {
    QStringList texts;
    for (const double coefficient : coefficients)
        texts << QString::number(coefficient, 'g', 6);
    return texts.join(QStringLiteral(", "));
}

// The first coefficient that is not a finite number; no value when every one is.
std::optional<std::size_t> firstNonFinite(const std::vector<double>& coefficients) {
    // std::isfinite rejects NaN and both infinities, so {1.0, nan, inf} gives index 1.
    const auto found = std::find_if(coefficients.cbegin(), coefficients.cend(),
                                    [](double value) { return !std::isfinite(value); });
    if (found == coefficients.cend())
        return std::nullopt;
    return static_cast<std::size_t>(found - coefficients.cbegin());
}

// The coefficients poly0 ... poly4 a device holds after `written` was written: a calibration
// clears all five and writes its own, so those it did not write are 0.
std::vector<double> held(std::vector<double> written) {
    // Taken by value, so the caller's vector is untouched. With CLEARED_COEFFICIENTS of 5, {a, b,
    // c} becomes {a, b, c, 0, 0}. A longer vector is returned unchanged, not cut.
    if (written.size() < static_cast<std::size_t>(CalibrationModel::CLEARED_COEFFICIENTS))
        written.resize(CalibrationModel::CLEARED_COEFFICIENTS, 0.0);
    return written;
}

// A calibration Restore Previous can go back to.
struct Choice {
    std::vector<double> coefficients; // poly0 ... poly4
    QString what;                     // "the calibration of ..." in a sentence
};

} // namespace

// spectrometer is taken from the window once. A null window leaves it null, and startPixel,
// pixels, identity and the restore then use their no-device paths. cal_view is used without a null
// check, so it must be set.
GuidedCalibrationPresenter::GuidedCalibrationPresenter(CalibrationView* view, MainWindow* window,
                                                       QObject* parent)
    : QObject(parent)
    , cal_view(view)
    , main_window(window)
    , spectrometer(window ? window->spectrometer : nullptr) {
    CalibrationToolView* tools = cal_view->cal_toolbox;
    connect(tools->find_lines_button, &QPushButton::clicked, this,
            &GuidedCalibrationPresenter::findLines);
    connect(tools->exclude_outliers_button, &QPushButton::clicked, this,
            &GuidedCalibrationPresenter::excludeOutliers);
    // The plain preview, without the write choice; its return value is dropped.
    connect(tools->preview_button, &QPushButton::clicked, this, [this] { preview(false); });
    connect(tools->restore_previous_button, &QPushButton::clicked, this,
            &GuidedCalibrationPresenter::restorePrevious);
    connect(tools->cal_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
        // refresh writes the residual column itself, so edits there are ignored. A change to any
        // pixel or wavelength cell, or any tick, refits.
        if (item->column() != CalibrationToolView::RESIDUAL_COLUMN)
            refresh();
    });
    // Removing rows emits no itemChanged, so it needs its own connection to keep the fit in step
    // with the table.
    connect(tools->cal_table->model(), &QAbstractItemModel::rowsRemoved, this,
            &GuidedCalibrationPresenter::refresh);
    // Shows the fit of whatever the table already holds, then enables Restore Previous from the
    // history. identity() may query the device here.
    refresh();
    updateRestoreButton();
}

int GuidedCalibrationPresenter::startPixel() const {
    // start_pixel is read through load(). Detector index i is fitted and evaluated as pixel i +
    // startPixel().
    return spectrometer ? spectrometer->start_pixel.load() : 0;
}

int GuidedCalibrationPresenter::pixels() const {
    return spectrometer ? spectrometer->pixelCount() : CalibrationModel::DETECTOR_PIXELS;
}

CalibrationModel::FitKind GuidedCalibrationPresenter::fitKind() const {
    // Only a table filled by Find Lines sets lamp_, so found lines are fitted freely and
    // hand-picked points bounded.
    return lamp_ ? CalibrationModel::FitKind::Free : CalibrationModel::FitKind::Bounded;
}

QString GuidedCalibrationPresenter::fitSummary(const CalibrationModel::FitResult& fit) {
    // The point count is rebuilt from the fit: order 2 with 3 degrees of freedom means 2 + 1 + 3 =
    // 6 points.
    const int points = fit.dof + fit.order + 1;
    // For example, order 3 through 4 points leaves 0 degrees of freedom, so no error figures are
    // shown.
    if (fit.dof < 1)
        return QStringLiteral("Order %1 through %2 points: no point is spare, so its error cannot "
                              "be judged")
            .arg(fit.order)
            .arg(points);
    // Order 2 with an error of 0.0123 and 1 degree of freedom reads "Order 2, residual error 0.012
    // nm (1 degree of freedom), ...". The span ends are rounded to whole nanometres.
    QString text = QStringLiteral("Order %1, residual error %2 (%3 degree%4 of freedom), "
                                  "uncertainty \u00b1%5 over %6\u2013%7 nm")
                       .arg(fit.order)
                       .arg(nm(fit.standard_error))
                       .arg(fit.dof)
                       .arg(fit.dof == 1 ? "" : "s")
                       .arg(uncertaintyText(fit.uncertainty_inside))
                       .arg(std::lround(fit.span_low))
                       .arg(std::lround(fit.span_high));
    // The span is repeated here because the extrapolated uncertainty holds only outside it.
    if (fit.extrapolated)
        text += QStringLiteral("; beyond %1\u2013%2 nm the scale is extrapolated: \u00b1%3 nm")
                    .arg(std::lround(fit.span_low))
                    .arg(std::lround(fit.span_high))
                    .arg(uncertaintyText(fit.uncertainty));
    // Appended after any extrapolation note, so both can appear in one summary.
    if (fit.bounds_given_up)
        text += QStringLiteral(". The bounds near the line cost more than the noise: the free "
                               "fit is used");
    return text;
}

const DeviceIdentity& GuidedCalibrationPresenter::identity() {
    // The identity is cached once it is non-empty. A failed read leaves an empty identity through
    // value_or, so the next call asks the device again while the port is open.
    if (identity_.isEmpty() && spectrometer && spectrometer->hasOpenPort())
        identity_ = DeviceIdentity::read([this](const QByteArray& command) {
                        return spectrometer->sendCommand(command);
                    }).value_or(DeviceIdentity());
    return identity_;
}

std::shared_ptr<Spectrum> GuidedCalibrationPresenter::checkedSpectrum() const {
    // A null window or workspace view gives no spectrum, the same as nothing checked.
    const Workspace* workspace = main_window && main_window->workspace_view()
                                     ? main_window->workspace_view()->workspace_model
                                     : nullptr;
    if (!workspace)
        return nullptr;
    const QList<std::shared_ptr<Spectrum>> checked = workspace->getCheckedSpectra();
    // Only the first checked spectrum counts; any others are ignored.
    return checked.isEmpty() ? nullptr : checked.first();
}

bool GuidedCalibrationPresenter::readSpectrum(QVector<double>& values,
                                              QVector<double>& wavelengths) const {
    const std::shared_ptr<Spectrum> spectrum = checkedSpectrum();
    if (!spectrum)
        return false;
    // The outputs are written even when the function then returns false.
    values = spectrum->data();
    // The wavelengths the spectrum was measured with; the device's when it holds the same number.
    wavelengths = spectrum->wavs();
    if (spectrometer && spectrometer->wavelengths.size() == values.size())
        wavelengths = spectrometer->wavelengths;
    // False for an empty spectrum, or when neither the spectrum's nor the device's wavelengths
    // match its value count.
    return !values.isEmpty() && wavelengths.size() == values.size();
}

QVector<double> GuidedCalibrationPresenter::perFrame(const QVector<double>& values) const {
    const std::shared_ptr<Spectrum> spectrum = checkedSpectrum();
    if (!spectrum)
        return {};
    // A background or reference holds raw sums whatever the type it was taken under.
    const bool raw =
        spectrum->spectrum_type() && *spectrum->spectrum_type() != QLatin1String("Loaded");
    const QVariant type = spectrum->configValue(QStringLiteral("Measurement Type"));
    const QVariant accumulation = spectrum->configValue(QStringLiteral("Accumulation Number"));
    // An Accumulation Number that is missing or does not parse counts as 1.
    return GuidedCalibration::perFrameCounts(
        values, raw || type.isNull() ? QStringLiteral("Intensity") : type.toString(),
        accumulation.isNull() ? 1.0
                              : NumberText::parseDouble(accumulation.toString()).value_or(1.0),
        spectrum->bg_data());
}

void GuidedCalibrationPresenter::findLines() {
    CalibrationToolView* tools = cal_view->cal_toolbox;
    // A combo text that names no lamp in the library gives no lamp.
    const auto lamp = LampLibrary::lamp(tools->lamp_combo->currentText());
    QVector<double> values;
    QVector<double> wavelengths;
    // A missing lamp and an unreadable spectrum share one message.
    if (!lamp || !readSpectrum(values, wavelengths)) {
        NotifyUser(cal_view, QStringLiteral("Find Lines"),
                   QStringLiteral("The checked spectrum and its wavelengths are needed to find "
                                  "the lamp's lines."))
            .show();
        return;
    }
    // perFrame reads the checked spectrum a second time to turn the values into one frame's
    // counts.
    const GuidedCalibration::Result result =
        GuidedCalibration::calibrate(values, wavelengths, *lamp, startPixel(), perFrame(values));
    // A failed search leaves lamp_, found_note_ and mismatch_ as they were too.
    if (!result.fit) {
        // The table keeps what it held.
        NotifyUser(cal_view, QStringLiteral("Find Lines"), result.message).show();
        return;
    }
    // Set before fillTable, so its refresh already fits freely and shows the found note.
    lamp_ = lamp;
    mismatch_ = result.mismatch;
    // 12 lines found, 9 of them paired, with the Neon lamp, reads "12 lines found, 9 paired with
    // Neon".
    found_note_ = QStringLiteral("%1 line%2 found, %3 paired with %4")
                      .arg(result.found)
                      .arg(result.found == 1 ? "" : "s")
                      .arg(result.matches.size())
                      .arg(lamp->name);
    if (result.saturated > 0)
        found_note_ += QStringLiteral(", %1 saturated skipped").arg(result.saturated);
    fillTable(result);
}

void GuidedCalibrationPresenter::fillTable(const GuidedCalibration::Result& result) {
    QTableWidget* table = cal_view->cal_table();
    {
        // Without the blocker, each setItem would emit itemChanged and refit. One refresh runs
        // after the block instead.
        const QSignalBlocker blocker(table);
        // Setting the count to 0 first drops every old item, so no row keeps an old tick or
        // tooltip.
        table->setRowCount(0);
        table->setRowCount(result.matches.size());
        for (int row = 0; row < result.matches.size(); ++row) {
            const GuidedCalibration::Match& match = result.matches[row];
            auto* pixel = new QTableWidgetItem(QString::number(match.pixel, 'f', 3));
            // Every found row gets a tick box. refresh treats rows without one as hand-picked
            // points and always uses them.
            pixel->setFlags(pixel->flags() | Qt::ItemIsUserCheckable);
            pixel->setCheckState(match.used ? Qt::Checked : Qt::Unchecked);
            if (!match.used)
                pixel->setToolTip(leftOutReason(match));
            table->setItem(row, CalibrationToolView::PIXEL_COLUMN, pixel);
            // Four decimals for wavelengths, against three for pixels.
            table->setItem(row, CalibrationToolView::WAVELENGTH_COLUMN,
                           new QTableWidgetItem(QString::number(match.wavelength, 'f', 4)));
        }
    }
    refresh();
}

void GuidedCalibrationPresenter::refresh() {
    // A nested call returns at once. The flag is cleared at the end of the outer call.
    if (refreshing_)
        return;
    refreshing_ = true;
    QTableWidget* table = cal_view->cal_table();
    CalibrationToolView* tools = cal_view->cal_toolbox;
    // The rows whose two cells read as numbers, with their table rows.
    fit_ = GuidedCalibration::Result{};
    QVector<int> rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* pixel = table->item(row, CalibrationToolView::PIXEL_COLUMN);
        const QTableWidgetItem* wavelength =
            table->item(row, CalibrationToolView::WAVELENGTH_COLUMN);
        const double p =
            pixel ? NumberText::parseDouble(pixel->text().trimmed()).value_or(0.0) : 0.0;
        const double w =
            wavelength ? NumberText::parseDouble(wavelength->text().trimmed()).value_or(0.0) : 0.0;
        // A cell that does not parse reads as 0, so the row is skipped. A row whose pixel or
        // wavelength really is 0 is skipped as well.
        if (p == 0.0 || w == 0.0 || !std::isfinite(p) || !std::isfinite(w))
            continue;
        GuidedCalibration::Match match;
        match.pixel = p;
        match.wavelength = w;
        // Rows without a tick (points picked by hand) are used.
        match.used =
            !pixel->data(Qt::CheckStateRole).isValid() || pixel->checkState() != Qt::Unchecked;
        // pixel is non-null here, since a null cell gives p of 0 and the row is skipped.
        fit_.matches.append(match);
        // rows maps each match index to its table row, and the residual loop below looks it up
        // with indexOf.
        rows.append(row);
    }
    // Unticked matches are passed too, with used false.
    if (fit_.matches.size() >= GuidedCalibration::MIN_LINES)
        GuidedCalibration::refit(fit_, startPixel(), fitKind(), pixels());

    // The blocker lasts to the end of the function, so the residual cells written below raise no
    // itemChanged.
    const QSignalBlocker blocker(table);
    int outliers = 0;
    for (int row = 0; row < table->rowCount(); ++row) {
        // Rows skipped as unreadable get index -1 and an empty residual cell.
        const int index = rows.indexOf(row);
        auto* cell = new QTableWidgetItem;
        // No ItemIsEditable, so residual cells cannot be typed into.
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        if (index >= 0 && fit_.fit) {
            const GuidedCalibration::Match& match = fit_.matches[index];
            cell->setText(QString::number(match.residual, 'f', 3));
            // Only ticked outliers are counted and given a tooltip. excludeOutliers finds rows by
            // that tooltip, and once they are unticked the count drops and the button turns off.
            if (match.outlier && match.used) {
                ++outliers;
                cell->setBackground(OUTLIER_BACKGROUND);
                cell->setToolTip(QStringLiteral("Outlier: its residual stands out from the rest"));
            }
        }
        table->setItem(row, CalibrationToolView::RESIDUAL_COLUMN, cell);
    }
    QString summary;
    if (fit_.fit)
        summary = fitSummary(*fit_.fit);
    if (outliers > 0)
        summary += QStringLiteral(" (%1 outlier%2)").arg(outliers).arg(outliers == 1 ? "" : "s");
    if (lamp_ && !found_note_.isEmpty())
        summary = found_note_ + (summary.isEmpty() ? QString() : QStringLiteral(". ") + summary);
    if (lamp_ && !mismatch_.isEmpty())
        summary = QStringLiteral("<span style=\"color:#c62828\">%1</span> %2")
                      .arg(mismatch_.toHtmlEscaped(), summary.toHtmlEscaped());
    tools->fit_label->setText(summary);
    tools->exclude_outliers_button->setEnabled(outliers > 0);
    // Preview needs a fit. Exclude Outliers needs at least one ticked outlier.
    tools->preview_button->setEnabled(fit_.fit.has_value());
    refreshing_ = false;
}

void GuidedCalibrationPresenter::excludeOutliers() {
    // The outliers are unticked, not deleted: ticking one puts it back.
    QTableWidget* table = cal_view->cal_table();
    {
        const QSignalBlocker blocker(table);
        for (int row = 0; row < table->rowCount(); ++row) {
            const QTableWidgetItem* residual =
                table->item(row, CalibrationToolView::RESIDUAL_COLUMN);
            QTableWidgetItem* pixel = table->item(row, CalibrationToolView::PIXEL_COLUMN);
            // A non-empty residual tooltip marks a ticked outlier from the last refresh. Rows
            // without a residual or pixel cell are passed over.
            if (!residual || residual->toolTip().isEmpty() || !pixel)
                continue;
            // A hand-picked point has no tick box, so one is added to make the row tickable again.
            pixel->setFlags(pixel->flags() | Qt::ItemIsUserCheckable);
            pixel->setCheckState(Qt::Unchecked);
            pixel->setToolTip(
                QStringLiteral("Left out: its residual stands out from the rest. Tick to use it."));
        }
    }
    // The refit leaves the unticked rows out and recounts the outliers.
    refresh();
}

bool GuidedCalibrationPresenter::preview(bool asking) {
    // Refits first, so the preview always shows the table as it stands now.
    refresh();
    if (!fit_.fit)
        return false;
    QVector<double> values;
    QVector<double> current;
    if (!readSpectrum(values, current))
        return !asking;
    QVector<double> wavelengths(values.size());
    for (int i = 0; i < values.size(); ++i)
        wavelengths[i] = GuidedCalibration::evaluate(fit_.fit->coefficients, i + startPixel());
    QVector<double> points;
    for (const GuidedCalibration::Match& match : fit_.matches)
        if (match.used)
            points.append(match.wavelength);
    const auto lamp =
        lamp_ ? lamp_ : LampLibrary::lamp(cal_view->cal_toolbox->lamp_combo->currentText());
    const QString summary =
        QStringLiteral("%1%2: %3. Green lines are the table's points, dashed lines the lamp's "
                       "other lines.")
            .arg(lamp ? lamp->name : QString(), lamp ? QStringLiteral(" lamp") : QString(),
                 lamp ? fitSummary(*fit_.fit).replace(0, 1, QStringLiteral("o"))
                      : fitSummary(*fit_.fit));
    CalibrationPreviewDialog dialog(wavelengths, values, lamp ? lamp->lines : QVector<LampLine>{},
                                    points, summary, asking, cal_view);
    // True only when the dialog is accepted in asking mode.
    return dialog.exec() == QDialog::Accepted && asking;
}

void GuidedCalibrationPresenter::recordWritten(const CalibrationModel::WriteOutcome& outcome) {
    CalibrationHistory::Entry entry;
    entry.before = outcome.previous;
    // Only the coefficients written are kept, so an entry can be shorter than poly0 ... poly4;
    // held pads it when it is restored.
    entry.after = outcome.fit.coefficients;
    entry.rms = outcome.fit.standard_error;
    // An empty name makes sourceText read "points by hand".
    entry.lamp = lamp_ ? lamp_->name : QString();
    // Only ticked points are stored as the calibration's points.
    for (const GuidedCalibration::Match& match : fit_.matches)
        if (match.used)
            entry.points.append({match.pixel, match.wavelength});
    record(entry, QStringLiteral("The calibration was written to the device, but it could not be "
                                 "added to the history: %1. Restore Previous cannot undo it."));
    // The history may now hold this device's first entry, so the button is checked again.
    updateRestoreButton();
}

bool GuidedCalibrationPresenter::record(CalibrationHistory::Entry entry, const QString& failed) {
    // The identity keys the entry, and the device name is stored for reading only.
    entry.identity = identity();
    // "name (port)" for people reading the file.
    entry.device = spectrometer && !spectrometer->device_name.isEmpty() ? spectrometer->device_name
                                                                        : entry.identity.name();
    entry.date = QDateTime::currentDateTime();
    QString why;
    // On failure, append fills why, which replaces the %1 in `failed`.
    if (history.append(entry, &why))
        return true;
    historyNotWritten(failed.arg(why));
    return false;
}

void GuidedCalibrationPresenter::historyNotWritten(const QString& text) {
    // noquote keeps the message from being quoted in the log.
    qCWarning(lcGuidedCalibration).noquote() << text;
    NotifyUser(cal_view, QStringLiteral("Calibration History"), text).show();
}

void GuidedCalibrationPresenter::updateRestoreButton() {
    // identity() may ask the device if it has not answered yet.
    cal_view->cal_toolbox->restore_previous_button->setEnabled(
        !history.entriesOf(identity()).isEmpty());
}

void GuidedCalibrationPresenter::restorePrevious() {
    // The code treats first() as the newest entry and last() as the oldest.
    const QVector<CalibrationHistory::Entry> entries = history.entriesOf(identity());
    if (entries.isEmpty()) {
        NotifyUser(cal_view, QStringLiteral("Restore Previous"),
                   QStringLiteral("No earlier calibration of this device is known."))
            .show();
        return;
    }
    // Each calibration of the device, newest first, and the one it held before the first.
    QVector<Choice> choices;
    QVector<CalibrationHistoryDialog::Row> rows;
    const QString not_a_number =
        QStringLiteral("Holds a coefficient that is not a number: it cannot be written back.");
    // choices and rows are appended in step, so the row chosen in the dialog indexes the matching
    // Choice.
    for (const CalibrationHistory::Entry& entry : entries) {
        // Hand-picked points count as fitted too. Only restores and entries without points show
        // dashes for error and point count.
        const bool fitted = entry.lamp != RESTORED && !entry.points.isEmpty();
        choices.append(
            {held(entry.after), QStringLiteral("the calibration %1").arg(ofText(entry))});
        rows.append({dateText(entry.date), sourceText(entry), fitted ? nm(entry.rms) : NONE,
                     fitted ? QString::number(entry.points.size()) : NONE,
                     coefficientsText(entry.after),
                     firstNonFinite(entry.after) ? not_a_number : QString()});
    }
    // The oldest entry's "before" is the device's state before any recorded calibration, offered
    // as an extra last row when it was read.
    const CalibrationHistory::Entry& oldest = entries.last();
    if (!oldest.before.empty()) {
        choices.append({held(oldest.before),
                        QStringLiteral("the calibration the device held before the one %1")
                            .arg(ofText(oldest))});
        rows.append({QStringLiteral("before %1").arg(dateText(oldest.date)),
                     QStringLiteral("as the device held it"), NONE, NONE,
                     coefficientsText(oldest.before),
                     firstNonFinite(oldest.before) ? not_a_number : QString()});
    }
    CalibrationHistoryDialog dialog(
        QStringLiteral("Calibrations of %1, newest first. Choose the one the device is to hold "
                       "again: the device is read first, and you are asked before its "
                       "coefficients are written back.")
            .arg(identity().text()),
        rows, rows.size() > 1 ? 1 : 0, cal_view);
    // A cancelled dialog, or no row chosen, gives -1 and ends the restore.
    const int row = dialog.exec() == QDialog::Accepted ? dialog.chosenRow() : -1;
    if (row < 0)
        return;
    const Choice& choice = choices[row];

    // A coefficient the device once answered as "nan" or "inf" is no calibration to go back to.
    if (const auto bad = firstNonFinite(choice.coefficients)) {
        const QString text =
            QStringLiteral("%1 holds poly%2 = %3, which is not a number the device can take: it "
                           "cannot be written back, and nothing was sent.")
                .arg(choice.what.left(1).toUpper() + choice.what.mid(1))
                .arg(*bad)
                .arg(QString::number(choice.coefficients[*bad]));
        qCWarning(lcGuidedCalibration).noquote() << text;
        NotifyUser(cal_view, QStringLiteral("Restore Previous"), text).show();
        return;
    }
    if (!spectrometer || !spectrometer->hasOpenPort()) {
        NotifyUser(cal_view, QStringLiteral("No device connected"),
                   QStringLiteral("No device connected: nothing was sent."))
            .show();
        return;
    }
    // What the device holds now: the history's last calibration, or one it does not know of.
    QString failure;
    // The coefficients are read back over the same command channel. failure explains a failed
    // read.
    const std::optional<std::vector<double>> current = CalibrationModel::readCoefficients(
        [this](const QByteArray& command) { return spectrometer->sendCommand(command); }, &failure);
    if (!current) {
        const QString text =
            QStringLiteral("The device's calibration could not be read (%1): nothing was sent.")
                .arg(failure);
        qCWarning(lcGuidedCalibration).noquote() << text;
        NotifyUser(cal_view, QStringLiteral("Calibration Error"), text).show();
        return;
    }
    const auto holds = [&current](const std::vector<double>& coefficients) {
        // If the device answers with any non-finite coefficient, it never counts as holding a
        // calibration, so the restore goes on to the question.
        return !firstNonFinite(*current) && CalibrationModel::holdsWritten(*current, coefficients);
    };
    // Writing the same coefficients again is skipped, and nothing is recorded.
    if (holds(choice.coefficients)) {
        NotifyUser(
            cal_view, QStringLiteral("Restore Previous"),
            QStringLiteral("The device already holds %1: nothing was sent.").arg(choice.what))
            .show();
        return;
    }
    const CalibrationHistory::Entry& newest = entries.first();
    const QString text =
        holds(newest.after)
            ? QStringLiteral("Write back %1?").arg(choice.what)
            : QStringLiteral("The device no longer holds the calibration %1, the last one in the "
                             "history: it was changed since, without a record. Write back %2 "
                             "anyway?")
                  .arg(ofText(newest), choice.what);
    Confirm question(cal_view, QStringLiteral("Restore Previous"), false, text);
    if (question.show() != QMessageBox::Yes)
        return;
    // A failed write ends here, with no history entry.
    if (!cal_view->cal_presenter->restoreCoefficients(choice.coefficients))
        return;
    // The device holds other wavelengths now: they are read when the tool closes.
    cal_view->cal_presenter->calibrated = true;
    // The restore is a calibration written too: it can be gone back from.
    CalibrationHistory::Entry entry;
    // before is what was just read, so this restore can itself be undone. The RESTORED lamp makes
    // its row read "Restore Previous", with dashes for error and points.
    entry.before = *current;
    entry.after = choice.coefficients;
    entry.lamp = RESTORED;
    record(entry, QStringLiteral("The earlier calibration was written back, but the restore could "
                                 "not be added to the history: %1."));
    // After a failed record the button keeps its state from before the restore.
    updateRestoreButton();
}
