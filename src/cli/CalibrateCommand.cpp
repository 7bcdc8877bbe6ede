#include "CalibrateCommand.h"

#include "CommandFailure.h"
#include "Console.h"
#include "DeviceAccess.h"
#include "JsonMembers.h"
#include "OptionReader.h"
#include "device/Spectrometer.h"
#include "numeric/CalibrationModel.h"

#include <optional>

namespace {

// The calibration tool's refusal of points it cannot fit.
const QString REFUSED = QStringLiteral(
    "Minimum of 2 data points required for calibration, otherwise calibration is not monotonic.");

} // namespace

QString CalibrateCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli calibrate --point PIXEL:NM [--point PIXEL:NM ...]\n"
        "                                         (--port PATH | --start-pixel N --dry-run)\n"
        "\n"
        "Fits the pixel-to-wavelength polynomial of the calibration tool (order 1 to 3, the\n"
        "best one) to the points and writes its coefficients to the device (poly0 to poly4\n"
        "cleared, then poly0, poly1, ... set). Prints one JSON document:\n"
        "{\"order\": k, \"coefficients\": [a0, ...], \"error\": e, \"written\": true|false}.\n"
        "\n"
        "  --point PIXEL:NM   a pixel (as on the calibration plot, 1 is the first) and its\n"
        "                     wavelength in nm; repeatable; points with a 0 are ignored\n"
        "  --port PATH        the spectrometer's serial port (its start pixel is read from it)\n"
        "  --start-pixel N    the device's first pixel, for a dry run without a device\n"
        "  --dry-run          fit only, write nothing\n");
}

int CalibrateCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("calibrate"));
    options.addOption(QStringLiteral("point"), QStringLiteral("PIXEL:NM"), QStringLiteral("point"));
    options.addOption(QStringLiteral("port"), QStringLiteral("PATH"), QStringLiteral("port"));
    options.addOption(QStringLiteral("start-pixel"), QStringLiteral("N"),
                      QStringLiteral("start pixel"));
    options.addFlag(QStringLiteral("dry-run"), QStringLiteral("fit only"));
    if (options.parseShowingHelp(arguments, &help))
        return 0;
    options.noPositional();

    // The points as the calibration table would hold them: the texts of its two cells.
    CalibrationModel::Table table;
    for (const QString& point : options.texts(QStringLiteral("point"))) {
        const QStringList parts = point.split(QLatin1Char(':'));
        const std::optional<int> pixel =
            parts.size() == 2 ? OptionReader::readInteger(parts[0]) : std::nullopt;
        const std::optional<double> wavelength =
            parts.size() == 2 ? OptionReader::readDecimal(parts[1]) : std::nullopt;
        if (!pixel || !wavelength || *pixel < 0 || *wavelength < 0)
            throw options.error(QStringLiteral("--point"),
                                QStringLiteral("'%1' is not PIXEL:NM with a whole pixel of 0 or "
                                               "more and a wavelength of 0 or more")
                                    .arg(point));
        table.append({parts[0].trimmed(), parts[1].trimmed()});
    }
    if (table.isEmpty())
        throw options.error(QStringLiteral("--point"), QStringLiteral("give at least two points"));

    const std::optional<QString> port = options.text(QStringLiteral("port"));
    const bool dryRun = options.isSet(QStringLiteral("dry-run"));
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

    Spectrometer spectrometer(nullptr);
    if (port) {
        DeviceAccess::attach(spectrometer, *port);
        if (!spectrometer.getScanLength())
            throw CommandFailure(
                QStringLiteral("Cannot read the pixel range of the device at %1").arg(*port));
        startPixel = spectrometer.start_pixel.load();
    }

    std::optional<CalibrationModel::FitResult> fit;
    try {
        fit = CalibrationModel::computeFit(table, *startPixel);
    } catch (const CalibrationError& error) {
        throw CommandFailure(
            QStringLiteral("Calibration failed: %1").arg(QString::fromUtf8(error.what())));
    }
    if (!fit)
        throw CommandFailure(REFUSED);

    bool written = false;
    if (!dryRun) {
        // The tool's write sequence: every command must be acknowledged; the first that is not
        // ends the write, naming the step and what the device holds now.
        const auto send = [&spectrometer](const QByteArray& command) {
            return spectrometer.sendCommand(command);
        };
        CalibrationModel::WriteOutcome outcome;
        try {
            CalibrationModel().fit(
                send, *startPixel, table,
                [&outcome](const QVariant& result) {
                    outcome = result.value<CalibrationModel::WriteOutcome>();
                },
                [](const QVariant&) {});
        } catch (const CalibrationError& error) {
            throw CommandFailure(
                QStringLiteral("Calibration failed: %1").arg(QString::fromUtf8(error.what())));
        }
        if (outcome.status == CalibrationModel::WriteOutcome::Status::Refused)
            throw CommandFailure(REFUSED);
        if (outcome.status == CalibrationModel::WriteOutcome::Status::Failed)
            throw CommandFailure(QStringLiteral("Writing the calibration to %1 failed: %2")
                                     .arg(*port, CalibrationModel::failureText(outcome)));
        if (DeviceAccess::portLost(spectrometer))
            throw CommandFailure(
                QStringLiteral("Writing the calibration failed: the device at %1 was lost")
                    .arg(*port));
        written = true;
    }
    if (port)
        spectrometer.closeCOMPort();

    QList<QByteArray> coefficients;
    for (const double coefficient : fit->coefficients)
        coefficients << JsonMembers::valueText(coefficient);
    Console::printJson(
        JsonMembers()
            .add(QStringLiteral("order"), fit->order)
            .addJson(QStringLiteral("coefficients"), JsonMembers::arrayText(coefficients))
            .add(QStringLiteral("error"), fit->error)
            .add(QStringLiteral("written"), written)
            .toJson());
    return 0;
}
