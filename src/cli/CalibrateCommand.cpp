/*
 * Implements the "calibrate" command: it fits the pixel-to-wavelength polynomial, optionally
 * writes it to a spectrometer and records the write in the calibration history. The points come
 * either from repeated --point options or from the lines of a named lamp found in a spectrum file.
 * Every option is checked before the device is touched. With a port, the device is attached and
 * its start pixel read before the fit. A dry run fits and prints without sending anything. A
 * complete write is followed by a history entry and, last, the JSON of the fit. Every failure is
 * thrown as a CommandFailure, except a history that could not be written, which only changes the
 * exit status.
 */
#include "CalibrateCommand.h"

#include "CommandFailure.h"
#include "Console.h"
#include "DeviceAccess.h"
#include "ExitStatus.h"
#include "JsonMembers.h"
#include "OptionReader.h"
#include "data/CalibrationHistory.h"
#include "data/SpectrumFile.h"
#include "device/DeviceIdentity.h"
#include "device/Spectrometer.h"
#include "numeric/CalibrationModel.h"
#include "numeric/GuidedCalibration.h"
#include "numeric/NumberText.h"
#include "protocol/DeviceAnswers.h"
#include "serial/COMObject.h"

#include <QDateTime>

#include <cmath>
#include <optional>

namespace {

// The calibration tool's refusal of points it cannot fit.
const QString REFUSED = QStringLiteral(
    "Minimum of 2 data points required for calibration, otherwise calibration is not monotonic.");

// The device as the history keys it (its name and serial number) and as people read it there,
// "{name} ({port})" as the connection dialog shows it.
void identify(CalibrationHistory::Entry& entry, Spectrometer& spectrometer, const QString& port) {
    // The identity is asked for through the spectrometer's own commands. A device that does not
    // answer gets an empty identity and the generic name, so the entry can still be written.
    const std::optional<DeviceIdentity> identity = DeviceIdentity::read(
        [&spectrometer](const QByteArray& command) { return spectrometer.sendCommand(command); });
    entry.identity = identity.value_or(DeviceIdentity());
    entry.device =
        COMObject(port, identity ? identity->name() : QStringLiteral("Quorix Spectrometer"))
            .toString();
}

// The lines a guided calibration paired, as the JSON array of the result.
QByteArray linesJson(const GuidedCalibration::Result& result) {
    // One object per match, in the calibration's order, including the lines left out of the fit,
    // so the "used" member tells them apart.
    QList<QByteArray> lines;
    for (const GuidedCalibration::Match& match : result.matches)
        lines << JsonMembers()
                     .add(QStringLiteral("pixel"), match.pixel)
                     .add(QStringLiteral("wavelength"), match.wavelength)
                     .add(QStringLiteral("residual"), match.residual)
                     .add(QStringLiteral("outlier"), match.outlier)
                     .add(QStringLiteral("crowded"), match.crowded)
                     .add(QStringLiteral("faint"), match.faint)
                     .add(QStringLiteral("used"), match.used)
                     .toJson();
    return JsonMembers::arrayText(lines);
}

} // namespace

QString CalibrateCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli calibrate --point PIXEL:NM [--point PIXEL:NM ...]\n"
        "                                         (--port PATH | --start-pixel N --dry-run)\n"
        "       quorix-spectroscopy-cli calibrate --lamp NAME FILE\n"
        "                                         (--port PATH | --start-pixel N --dry-run)\n"
        "\n"
        "Fits the pixel-to-wavelength polynomial of the calibration tool (order 1 to 3, the\n"
        "highest the points support by the F-test at 5 %) to the points and writes its\n"
        "coefficients to the device (poly0 to poly4 cleared, then poly0, poly1, ... set).\n"
        "Prints one JSON document: {\"rms\": residual standard error in nm, \"dof\": degrees\n"
        "of freedom, \"uncertainty_nm\": largest 95 % error of the new scale over the detector,\n"
        "\"order\": k, \"coefficients\": [a0, ...], \"error\": sum of squared residuals,\n"
        "\"written\": true|false}; rms and uncertainty_nm are null with no spare point (dof 0).\n"
        "Points picked by hand are fitted bounded near the line unless the bounds cost more\n"
        "than the noise (\"bounds_given_up\": true, the free fit is used).\n"
        "\n"
        "  --point PIXEL:NM   a pixel (as on the calibration plot, 1 is the first) and its\n"
        "                     wavelength in nm; repeatable; points with a 0 are ignored\n"
        "  --lamp NAME        find the lines of this lamp in the spectrum FILE (measured with\n"
        "                     the device's current calibration) and fit them: Mercury-Argon,\n"
        "                     Neon, Argon, Krypton, Xenon or \"Fluorescent Tube\"; adds\n"
        "                     \"lamp\" and \"lines\" (pixel, wavelength, residual, outlier,\n"
        "                     crowded, faint, used; outliers, lines crowded by a neighbour and\n"
        "                     faint lines are left out of the fit) to the JSON. Lines that\n"
        "                     do not match the lamp end the command with status 1 and\n"
        "                     nothing written\n"
        "  --port PATH        the spectrometer's serial port (its start pixel is read from it)\n"
        "  --start-pixel N    the device's first pixel, for a dry run without a device\n"
        "  --dry-run          fit only, write nothing\n"
        "\n"
        "A calibration written is added to the calibration history beside the settings,\n"
        "under the device's name and serial number (answers to <device?>, <serialno?>).\n"
        "\n"
        "Exit status: 0 success; 1 failure (nothing written, or the write stopped half-way);\n"
        "2 usage error; 3 the calibration was written to the device and the JSON printed, but\n"
        "it could not be added to the history (standard error says why).\n");
}

int CalibrateCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("calibrate"));
    options.addOption(QStringLiteral("point"), QStringLiteral("PIXEL:NM"), QStringLiteral("point"));
    options.addOption(QStringLiteral("port"), QStringLiteral("PATH"), QStringLiteral("port"));
    options.addOption(QStringLiteral("start-pixel"), QStringLiteral("N"),
                      QStringLiteral("start pixel"));
    options.addFlag(QStringLiteral("dry-run"), QStringLiteral("fit only"));
    options.addOption(QStringLiteral("lamp"), QStringLiteral("NAME"), QStringLiteral("lamp"));
    if (options.parseShowingHelp(arguments, &help))
        return 0;

    // An unknown lamp name is refused, listing the known names. A lamp excludes --point and needs
    // exactly one positional FILE; without a lamp, no positional argument is allowed.
    const std::optional<QString> lamp_name = options.text(QStringLiteral("lamp"));
    std::optional<LampLibrary::Lamp> lamp;
    QString spectrum_path;
    if (lamp_name) {
        lamp = LampLibrary::lamp(*lamp_name);
        if (!lamp)
            throw options.error(
                QStringLiteral("--lamp"),
                QStringLiteral("'%1' is not one of %2")
                    .arg(*lamp_name, LampLibrary::names().join(QStringLiteral(", "))));
        if (options.isSet(QStringLiteral("point")))
            throw options.error(QStringLiteral("--point"),
                                QStringLiteral("cannot be combined with --lamp"));
        spectrum_path = options.onePositional(QStringLiteral("FILE"),
                                              QStringLiteral("the lamp spectrum file is missing"));
    } else {
        options.noPositional();
    }

    // The points as the calibration table would hold them: the texts of its two cells.
    CalibrationModel::Table table;
    // Each point must split at ':' into exactly two non-negative numbers. For example "512:546.07"
    // is accepted, while "512", "1:2:3" or "-3:400" throw. The trimmed texts are stored rather
    // than the parsed numbers, just as the table's cells would hold them.
    for (const QString& point : options.texts(QStringLiteral("point"))) {
        const QStringList parts = point.split(QLatin1Char(':'));
        const std::optional<double> pixel =
            parts.size() == 2 ? OptionReader::readDecimal(parts[0]) : std::nullopt;
        const std::optional<double> wavelength =
            parts.size() == 2 ? OptionReader::readDecimal(parts[1]) : std::nullopt;
        if (!pixel || !wavelength || *pixel < 0 || *wavelength < 0)
            throw options.error(QStringLiteral("--point"),
                                QStringLiteral("'%1' is not PIXEL:NM with a pixel of 0 or more "
                                               "and a wavelength of 0 or more")
                                    .arg(point));
        table.append({parts[0].trimmed(), parts[1].trimmed()});
    }
    // Only an empty table with no lamp is refused here; the number of points is judged later by
    // the fit.
    if (table.isEmpty() && !lamp)
        throw options.error(QStringLiteral("--point"), QStringLiteral("give at least two points"));

    const std::optional<QString> port = options.text(QStringLiteral("port"));
    const bool dryRun = options.isSet(QStringLiteral("dry-run"));
    // Exactly one of --port and --start-pixel is accepted, and --start-pixel needs --dry-run. A
    // dry run with --port is still allowed: it reads the start pixel from the device and writes
    // nothing.
    std::optional<int> startPixel =
        options.integer(QStringLiteral("start-pixel"), 0, Spectrometer::MAX_PIXELS - 1);
    if (port && startPixel)
        throw options.error(QStringLiteral("--start-pixel"),
                            QStringLiteral("the start pixel is read from the device at --port"));
    if (!port && !startPixel)
        throw options.error(QStringLiteral("--port"),
                            QStringLiteral("give --port PATH, or --start-pixel N with --dry-run"));
    if (startPixel && !dryRun)
        throw options.error(QStringLiteral("--dry-run"),
                            QStringLiteral("required with --start-pixel (there is no device to "
                                           "write to)"));

    // No host is given: the spectrometer is used here only to send commands and read the pixel
    // range, never to acquire.
    Spectrometer spectrometer(nullptr);
    if (port) {
        DeviceAccess::attach(spectrometer, *port);
        // The pixel range must be read first, since only then does start_pixel hold the device's
        // value instead of its initial one.
        if (!spectrometer.getScanLength())
            throw CommandFailure(
                QStringLiteral("Cannot read the pixel range of the device at %1").arg(*port));
        startPixel = spectrometer.start_pixel.load();
    }

    // A lamp: its lines found in the spectrum and paired fill the table; outliers and the
    // lines the calibration leaves out stay out of it.
    std::optional<GuidedCalibration::Result> guided;
    // The fit spans the device's pixel count when there is a port and the detector's default
    // otherwise; a lamp spectrum replaces both with the number of wavelengths in its file.
    int pixels = port ? spectrometer.pixelCount() : CalibrationModel::DETECTOR_PIXELS;
    if (lamp) {
        const SpectrumFile::ReadResult read = SpectrumFile::read(spectrum_path);
        if (!read.ok())
            throw CommandFailure(QStringLiteral("Cannot read %1").arg(read.message));
        const SpectrumFileRecord& record = *read.record;
        // The spectrum is reduced to counts per frame using its measurement type, its accumulation
        // number and its background. A missing type counts as Intensity, and a missing or
        // unreadable accumulation number counts as 1.
        const QVector<double> per_frame = GuidedCalibration::perFrameCounts(
            record.Intensity,
            record.metadata.value(QStringLiteral("Measurement Type"), QStringLiteral("Intensity")),
            NumberText::parseDouble(record.metadata.value(QStringLiteral("Accumulation Number")))
                .value_or(1.0),
            record.bg_data);
        guided = GuidedCalibration::calibrate(record.Intensity, record.Wavelength, *lamp,
                                              *startPixel, per_frame);
        pixels = record.Wavelength.size();
        // A calibration that could not fit reports its message, and one whose lines do not match
        // the lamp reports the mismatch. Either case closes the port and throws, so nothing is
        // written.
        const QString refusal = !guided->fit ? guided->message : guided->mismatch;
        if (!refusal.isEmpty()) {
            if (port)
                spectrometer.closeCOMPort();
            throw CommandFailure(refusal);
        }
        // Only the matches marked used enter the table, as formatted text, so they pass through
        // the same parsing as points typed by hand.
        for (const GuidedCalibration::Match& match : guided->matches)
            if (match.used)
                table.append(
                    {NumberText::format(match.pixel), NumberText::format(match.wavelength)});
    }
    // Lines found in a lamp spectrum are fitted freely; points given by hand get the bounded fit,
    // which the model may abandon for the free one.
    const CalibrationModel::FitKind kind =
        lamp ? CalibrationModel::FitKind::Free : CalibrationModel::FitKind::Bounded;

    std::optional<CalibrationModel::FitResult> fit;
    try {
        // This fit needs no device, so a dry run gets the same JSON as a write. An empty result
        // means the points were refused, and a CalibrationError becomes a failure naming its
        // cause.
        fit = CalibrationModel::computeFit(table, *startPixel, kind, pixels);
    } catch (const CalibrationError& error) {
        throw CommandFailure(
            QStringLiteral("Calibration failed: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!fit)
        throw CommandFailure(REFUSED);
    // Abandoned bounds are only logged here; with hand points the JSON also reports them as
    // bounds_given_up.
    if (fit->bounds_given_up)
        qCInfo(lcCli).noquote() << QStringLiteral(
            "The bounded fit of the points cost more than their noise: the free fit is used");

    bool written = false;
    int status = ExitStatus::SUCCESS;
    if (!dryRun) {
        // The tool's write sequence: every command must be acknowledged; the first that is not
        // ends the write, naming the step and what the device holds now.
        const auto send = [&spectrometer](const QByteArray& command) {
            return spectrometer.sendCommand(command);
        };
        CalibrationModel::WriteOutcome outcome;
        // The model fits the table again and sends the write sequence through `send`. Its first
        // callback hands back the WriteOutcome wrapped in a QVariant, and its second callback is
        // ignored.
        CalibrationModel model;
        model.setFitKind(kind);
        try {
            model.fit(
                send, *startPixel, table,
                [&outcome](const QVariant& result) {
                    outcome = result.value<CalibrationModel::WriteOutcome>();
                },
                [](const QVariant&) {}, pixels);
        } catch (const CalibrationError& error) {
            throw CommandFailure(
                QStringLiteral("Calibration failed: %1").arg(QString::fromUtf8(error.what())));
        }
        // A refused fit means nothing was sent; a failed write names the port and what the model
        // reports about the step and the device's state.
        if (outcome.status == CalibrationModel::WriteOutcome::Status::Refused)
            throw CommandFailure(REFUSED);
        if (outcome.status == CalibrationModel::WriteOutcome::Status::Failed)
            throw CommandFailure(QStringLiteral("Writing the calibration to %1 failed: %2")
                                     .arg(*port, CalibrationModel::failureText(outcome)));
        // Even a sequence that reported success counts as failed when the port was lost during it,
        // since the device may not hold the coefficients.
        if (DeviceAccess::portLost(spectrometer))
            throw CommandFailure(
                QStringLiteral("Writing the calibration failed: the device at %1 was lost")
                    .arg(*port));
        // Set only after every check passed; the history is written only from here on, so it never
        // records a calibration the device may lack.
        written = true;

        CalibrationHistory::Entry entry;
        identify(entry, spectrometer, *port);
        entry.date = QDateTime::currentDateTime();
        // The entry keeps the coefficients the device held before the write, as the outcome
        // reports them, beside those of this command's fit.
        entry.before = outcome.previous;
        entry.after = fit->coefficients;
        entry.lamp = lamp ? lamp->name : QString();
        const auto points = CalibrationModel::readPoints(table);
        for (const CalibrationModel::Point& point : points)
            entry.points.append({point.pixel, point.wavelength});
        entry.rms = fit->standard_error;
        QString why;
        // A history that cannot be written does not undo the device write: the reason goes to
        // standard error, the JSON is still printed and the exit status becomes
        // HISTORY_NOT_WRITTEN.
        if (!CalibrationHistory().append(entry, &why)) {
            Console::printError(
                QStringLiteral("The calibration was written to the device, but the history was "
                               "not written: %1")
                    .arg(why));
            status = ExitStatus::HISTORY_NOT_WRITTEN;
        }
    }
    // Closed on every path that reaches here, dry run or write, before the JSON is printed.
    if (port)
        spectrometer.closeCOMPort();

    QList<QByteArray> coefficients;
    // Each coefficient is turned into its JSON text and joined into one array, lowest order first
    // as the fit returns them.
    for (const double coefficient : fit->coefficients)
        coefficients << JsonMembers::valueText(coefficient);
    // Not-a-number and infinity have no JSON form: null stands for "cannot be judged".
    const auto judged = [](double value) {
        return std::isfinite(value) ? QJsonValue(value) : QJsonValue();
    };
    JsonMembers json;
    // The lamp and its lines appear only for a lamp calibration; bounds_given_up appears only for
    // hand points, whose fit is the bounded kind.
    if (guided)
        json.add(QStringLiteral("lamp"), lamp->name)
            .addJson(QStringLiteral("lines"), linesJson(*guided));
    json.add(QStringLiteral("rms"), judged(fit->standard_error))
        .add(QStringLiteral("dof"), fit->dof)
        .add(QStringLiteral("uncertainty_nm"), judged(fit->uncertainty))
        .add(QStringLiteral("order"), fit->order)
        .addJson(QStringLiteral("coefficients"), JsonMembers::arrayText(coefficients))
        .add(QStringLiteral("error"), fit->error)
        .add(QStringLiteral("written"), written);
    if (!guided)
        json.add(QStringLiteral("bounds_given_up"), fit->bounds_given_up);
    Console::printJson(json.toJson());
    // Only SUCCESS or HISTORY_NOT_WRITTEN can reach here; every other failure was thrown as a
    // CommandFailure.
    return status;
}
