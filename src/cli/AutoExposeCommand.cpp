/*
 * Implements the "autoexpose" command by reusing the acquisition session instead of driving the
 * device itself. The options are read into an AcquisitionSettings that asks for zero spectra and
 * an integration-time search. The session then connects, searches, leaves the time set and returns
 * the exit status. Afterwards the search result it kept is printed as one JSON object, but only
 * when the search actually set a time. The exit status always comes from the session, so a search
 * that ends too dark or saturated can still print JSON and return 1.
 */
#include "AutoExposeCommand.h"

#include "AcquireCommand.h"
#include "AcquisitionSession.h"
#include "AcquisitionSettings.h"
#include "Console.h"
#include "JsonMembers.h"
#include "OptionReader.h"
#include "app/Defaults.h"
#include "device/AutoExposure.h"

#include <cmath>

namespace {

// Gives the text of the JSON "outcome" member; Running has no text and falls through to the empty
// string at the end.
QString outcomeName(AutoExposure::Outcome outcome) {
    switch (outcome) {
    case AutoExposure::Outcome::Running:
        break;
    case AutoExposure::Outcome::Reached:
        return QStringLiteral("reached");
    case AutoExposure::Outcome::TooDark:
        return QStringLiteral("too dark");
    case AutoExposure::Outcome::Saturated:
        return QStringLiteral("saturated");
    case AutoExposure::Outcome::TooBright:
        return QStringLiteral("too bright");
    case AutoExposure::Outcome::FrameLimit:
        return QStringLiteral("frame limit");
    case AutoExposure::Outcome::NoResponse:
        return QStringLiteral("no response");
    }
    return {};
}

} // namespace

QString AutoExposeCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli autoexpose (--port PATH | --simulated) [--target PCT]\n"
        "\n"
        "Finds the integration time at which the highest count of a single frame sits at PCT %\n"
        "of full scale (65535 counts), leaves it set on the device and prints one JSON object:\n"
        "  {\"itime_ms\", \"peak\" (counts), \"target\" (%), \"frames\", \"outcome\", "
        "\"message\"}\n"
        "\n"
        "The search starts from the device's time, scales it by target / peak (then along the\n"
        "line through two frames), halves it while the frame is saturated and stops within 5 %\n"
        "of the target or after 8 frames, between 0.05 ms and 10 s.\n"
        "\n"
        "  --port PATH      the spectrometer on this serial port\n"
        "  --simulated      the simulated spectrometer\n"
        "  --source NAME    simulated light source: fluorescent (default) or gaussian\n"
        "  --itime MS       start from this time instead of the device's\n"
        "  --target PCT     share of full scale, 10 to 95 (default 80)\n"
        "\n"
        "Exit status: 0 when the target was reached; 1 otherwise (the JSON is printed whenever\n"
        "a time was set: too dark at 10 s, saturated at 0.05 ms, 8 frames without reaching it).\n");
}

int AutoExposeCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("autoexpose"));
    AcquireCommand::addDeviceOptions(options);
    options.addOption(QStringLiteral("itime"), QStringLiteral("MS"), QStringLiteral("itime"));
    options.addOption(QStringLiteral("target"), QStringLiteral("PCT"), QStringLiteral("target"));
    // Asking for help returns 0 before any other argument is checked; positional arguments are
    // refused afterwards.
    if (options.parseShowingHelp(arguments, &help))
        return 0;
    options.noPositional();

    AcquisitionSettings settings;
    AcquireCommand::readDevice(options, settings);
    // The starting time is kept only within the device limits; with no --itime the session starts
    // from the device's own time.
    settings.itime = options.decimal(QStringLiteral("itime"), SpectrometerDefaults::MIN_ITIME,
                                     SpectrometerDefaults::MAX_ITIME);
    // The default is handed over in percent, DEFAULT_TARGET scaled by 100, the same unit --target
    // is given in.
    settings.auto_itime = AcquireCommand::readTarget(options, QStringLiteral("target"),
                                                     100.0 * AutoExposure::DEFAULT_TARGET);
    // A count of 0 makes the session stop once the integration time is found, so no spectrum file
    // is written. The internal trigger and the Intensity type make each search frame a plain
    // reading.
    settings.count = 0;
    settings.trigger = QStringLiteral("Internal");
    settings.type = QStringLiteral("Intensity");

    AcquisitionSession session(settings);
    const int status = session.run();
    const std::optional<AutoExposureResult>& result = session.autoExposure();
    // The result is printed only if the search ended with a time set and reports that time. The
    // time is held in microseconds, so 12500 becomes "itime_ms": 12.5. The peak is rounded to
    // whole counts, and target is converted from a share back to percent.
    if (result && result->timeSet() && result->itime_us)
        Console::printJson(
            JsonMembers()
                .add(QStringLiteral("itime_ms"), *result->itime_us / 1000.0)
                .add(QStringLiteral("peak"), static_cast<qint64>(std::lround(result->peak)))
                .add(QStringLiteral("target"), 100.0 * result->target)
                .add(QStringLiteral("frames"), result->frames)
                .add(QStringLiteral("outcome"), outcomeName(result->outcome))
                .add(QStringLiteral("message"), result->message)
                .toJson());
    return status;
}
