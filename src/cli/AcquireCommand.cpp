/*
 * Turns the "acquire" command's arguments into an AcquisitionSettings and hands it to an
 * AcquisitionSession, whose run gives the exit status. run first rewrites a bare or spaced
 * "--auto-itime" into the "--auto-itime=VALUE" form, then parses, then fills the settings in
 * order: device, integration time search, measurement options, input files and output folder, and
 * last the time series. Each refused combination is thrown as an error from the option reader,
 * before any device is opened. An option left out stays empty in the settings, so the session
 * keeps the device's or application's value for it.
 */
#include "AcquireCommand.h"

#include "AcquisitionSession.h"
#include "AcquisitionSettings.h"
#include "OptionReader.h"
#include "SeriesCommand.h"
#include "app/Defaults.h"
#include "device/AutoExposure.h"
#include "protocol/DeviceCommands.h"
#include "serial/SimulatedSerial.h"

#include <QDir>
#include <QFileInfo>

#include <limits>

// run passes this function to parseShowingHelp and returns 0 when that call reports that help was
// given.
QString AcquireCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli acquire (--port PATH | --simulated) --out DIR [options]\n"
        "\n"
        "Takes spectra and writes each as a spectrum file \"Spectrum N -- TIMESTAMP.csv\" in DIR\n"
        "(created when missing), printing its path as soon as it is written.\n"
        "\n"
        "Device:\n"
        "  --port PATH          the spectrometer on this serial port\n"
        "  --simulated          the simulated spectrometer\n"
        "  --source NAME        simulated light source: fluorescent (default) or gaussian\n"
        "\n"
        "Measurement (an option not given keeps the application's start value):\n"
        "  --count N            spectra to take, 1 or more (default 1)\n"
        "  --itime MS           integration time, 0.05 to 10000 ms (default: the device's)\n"
        "  --auto-itime [PCT]   first find the integration time that puts the highest count at\n"
        "                       PCT % of full scale (10 to 95, default 80), from --itime or\n"
        "                       the device's time; the files record the time found\n"
        "  --accumulation N     frames summed into one, 1 to 20 (default 1)\n"
        "  --averaging N        sums averaged into one spectrum, 1 to 99 (default 1)\n"
        "  --trigger MODE       External, Internal (default) or Rolling\n"
        "  --type TYPE          \"Intensity\" (default), \"Intensity (Background Corrected)\",\n"
        "                       \"Intensity (Sensitivity Corrected)\", "
        "\"Transmission/Reflection\"\n"
        "                       or \"Absorption\"\n"
        "  --delay S            seconds between spectra: 0 (default), or 1 and more; Internal\n"
        "                       trigger only\n"
        "  --background FILE    spectrum file whose Intensity column is the background\n"
        "  --reference FILE     spectrum file whose Intensity column is the reference\n"
        "  --comment TEXT       comment written into every file\n"
        "  --out DIR            folder for the spectrum files (required)\n"
        "\n"
        "Time series (as the series command writes it, one row per spectrum as it arrives):\n"
        "  --series-band SPEC   a band to follow: CENTRE:HALF or peak:CENTRE:HALF (nm); repeat\n"
        "                       for more\n"
        "  --series-integral    windows give their integral instead of their mean\n"
        "  --series-out FILE    the series' CSV file, each row written whole at once; an\n"
        "                       existing FILE is refused (status 2) unless --overwrite is given\n"
        "  --overwrite          replace an existing --series-out FILE, but only once the first\n"
        "                       row is written whole: a run that fails before (a wrong port, a\n"
        "                       full disk) leaves it as it was\n"
        "\n"
        "The corrected types need --background; transmission and absorption need --background\n"
        "and --reference. Ctrl+C stops after the spectra already written (status 1).\n");
}

// These options must be declared before parsing, because readDevice reads them by the same names.
void AcquireCommand::addDeviceOptions(OptionReader& options) {
    options.addOption(QStringLiteral("port"), QStringLiteral("PATH"), QStringLiteral("port"));
    options.addFlag(QStringLiteral("simulated"), QStringLiteral("simulated device"));
    options.addOption(QStringLiteral("source"), QStringLiteral("NAME"), QStringLiteral("source"));
}

// Exactly one of --port and --simulated must be given, a given port path must not be empty, and
// --source is accepted only together with --simulated.
void AcquireCommand::readDevice(const OptionReader& options, AcquisitionSettings& settings) {
    settings.port = options.text(QStringLiteral("port"));
    const bool simulated = options.isSet(QStringLiteral("simulated"));
    if (settings.port && simulated)
        throw options.error(QStringLiteral("--simulated"),
                            QStringLiteral("cannot be combined with --port"));
    if (!settings.port && !simulated)
        throw options.error(QStringLiteral("--port"),
                            QStringLiteral("give --port PATH or --simulated"));
    if (settings.port && settings.port->isEmpty())
        throw options.error(QStringLiteral("--port"), QStringLiteral("the path is empty"));

    const std::optional<QString> source = options.choice(
        QStringLiteral("source"), {QStringLiteral("fluorescent"), QStringLiteral("gaussian")});
    if (source && !simulated)
        throw options.error(QStringLiteral("--source"),
                            QStringLiteral("only for the simulated device (--simulated)"));
    // An absent source never equals "gaussian", so no --source, like a real port, gives the
    // fluorescent source.
    settings.source = QString::fromLatin1(source == QStringLiteral("gaussian")
                                              ? SimulatedSerial::GAUSSIAN
                                              : SimulatedSerial::FLUORESCENT_LIGHT);
}

// The option is bounded in percent (100 times the search's share limits), and the value or the
// fallback is divided by 100 into a share of full scale: "--auto-itime=70" gives 0.7.
double AcquireCommand::readTarget(const OptionReader& options, const QString& name,
                                  double fallback) {
    return options.decimal(name, 100.0 * AutoExposure::MIN_TARGET, 100.0 * AutoExposure::MAX_TARGET)
               .value_or(fallback) /
           100.0;
}

// "--auto-itime 70 --count 3" becomes "--auto-itime=70 --count 3", while "--auto-itime --count 3"
// becomes "--auto-itime=" plus the default percentage, then "--count 3". An argument already in
// the "=" form differs from the bare option, so it is copied unchanged.
QStringList AcquireCommand::withAutoItimeValue(const QStringList& arguments) {
    const QString option = QStringLiteral("--auto-itime");
    const QString fallback = QString::number(100.0 * AutoExposure::DEFAULT_TARGET);
    QStringList rewritten;
    for (int i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != option) {
            rewritten << arguments[i];
            continue;
        }
        // A value follows when the next argument reads as a number ("-5" included, so that the
        // range check names it).
        const bool valued =
            i + 1 < arguments.size() && OptionReader::readDecimal(arguments[i + 1]).has_value();
        // The pre-increment consumes the value, so it is not copied again as an argument of its
        // own.
        rewritten << option + QLatin1Char('=') + (valued ? arguments[++i] : fallback);
    }
    return rewritten;
}

int AcquireCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("acquire"));
    addDeviceOptions(options);
    options.addOption(QStringLiteral("count"), QStringLiteral("N"), QStringLiteral("spectra"));
    options.addOption(QStringLiteral("itime"), QStringLiteral("MS"), QStringLiteral("itime"));
    options.addOption(QStringLiteral("auto-itime"), QStringLiteral("PERCENT"),
                      QStringLiteral("auto itime"));
    options.addOption(QStringLiteral("accumulation"), QStringLiteral("N"),
                      QStringLiteral("accumulation"));
    options.addOption(QStringLiteral("averaging"), QStringLiteral("N"),
                      QStringLiteral("averaging"));
    options.addOption(QStringLiteral("trigger"), QStringLiteral("MODE"), QStringLiteral("trigger"));
    options.addOption(QStringLiteral("type"), QStringLiteral("TYPE"), QStringLiteral("type"));
    options.addOption(QStringLiteral("delay"), QStringLiteral("S"), QStringLiteral("delay"));
    options.addOption(QStringLiteral("background"), QStringLiteral("FILE"),
                      QStringLiteral("background"));
    options.addOption(QStringLiteral("reference"), QStringLiteral("FILE"),
                      QStringLiteral("reference"));
    options.addOption(QStringLiteral("comment"), QStringLiteral("TEXT"), QStringLiteral("comment"));
    options.addOption(QStringLiteral("out"), QStringLiteral("DIR"), QStringLiteral("folder"));
    options.addOption(QStringLiteral("series-band"), QStringLiteral("SPEC"),
                      QStringLiteral("band"));
    options.addFlag(QStringLiteral("series-integral"), QStringLiteral("integral"));
    options.addOption(QStringLiteral("series-out"), QStringLiteral("FILE"),
                      QStringLiteral("series file"));
    options.addFlag(QStringLiteral("overwrite"), QStringLiteral("replace the series file"));
    // Parsing works on the rewritten arguments, so the reader only ever sees "--auto-itime" with a
    // value.
    if (options.parseShowingHelp(withAutoItimeValue(arguments), &help))
        return 0;
    options.noPositional();

    AcquisitionSettings settings;
    readDevice(options, settings);
    // auto_itime stays empty unless the option was given. The session searches for a time only
    // when it is set.
    if (options.isSet(QStringLiteral("auto-itime")))
        settings.auto_itime =
            readTarget(options, QStringLiteral("auto-itime"), 100.0 * AutoExposure::DEFAULT_TARGET);

    // count defaults to 1 and may go up to the largest int.
    settings.count =
        options.integer(QStringLiteral("count"), 1, std::numeric_limits<int>::max()).value_or(1);
    // An integration time that is not given stays empty. The session's applySettings then uses the
    // device's own time, clamped to the same limits.
    settings.itime = options.decimal(QStringLiteral("itime"), SpectrometerDefaults::MIN_ITIME,
                                     SpectrometerDefaults::MAX_ITIME);
    // Accumulation and averaging stay empty when not given, and the session then leaves the
    // device's look-back values alone.
    settings.accumulation =
        options.integer(QStringLiteral("accumulation"), 1, SpectrometerDefaults::MAX_ACCUMULATION);
    settings.averaging = options.integer(QStringLiteral("averaging"), 1, 99);
    // MODES() entry 1 is the default trigger and is the mode the delay check below treats as
    // Internal. MEASUREMENTS() entry 0 is the default type.
    settings.trigger = options.choice(QStringLiteral("trigger"), DeviceCommands::MODES())
                           .value_or(DeviceCommands::MODES().at(1));
    settings.type = options.choice(QStringLiteral("type"), DeviceCommands::MEASUREMENTS())
                        .value_or(DeviceCommands::MEASUREMENTS().at(0));

    // The reader only bounds the delay to 0 and above. The gap that the help text rules out is
    // refused next.
    settings.delay =
        options.decimal(QStringLiteral("delay"), 0.0, std::numeric_limits<double>::infinity());
    if (settings.delay) {
        // Only values strictly inside the excluded range are refused, so both of its ends are
        // accepted.
        const auto [low, high] = SpectrometerDefaults::DELAY_RANGE_EXCLUSION;
        // The message quotes the delay as it was typed, not the parsed double.
        if (low < *settings.delay && *settings.delay < high)
            throw options.error(QStringLiteral("--delay"),
                                QStringLiteral("'%1' is not 0 or a number of 1 or more")
                                    .arg(*options.text(QStringLiteral("delay"))));
        // Outside Internal mode the application holds the delay at 0.
        if (*settings.delay != 0.0 && settings.trigger != DeviceCommands::MODES().at(1))
            throw options.error(QStringLiteral("--delay"),
                                QStringLiteral("only with --trigger Internal"));
    }

    // Whether the chosen type needs these files is checked by the session's prepare, after it has
    // read them.
    settings.background = options.text(QStringLiteral("background"));
    settings.reference = options.text(QStringLiteral("reference"));
    settings.comment = options.text(QStringLiteral("comment")).value_or(QString());
    settings.out = options.requiredText(QStringLiteral("out"));
    if (settings.out.isEmpty())
        throw options.error(QStringLiteral("--out"), QStringLiteral("the folder is empty"));

    // Both series options or neither must be given. The error names the one that was given, so the
    // user sees which option lacks its partner.
    const bool series_bands = options.isSet(QStringLiteral("series-band"));
    const std::optional<QString> series_out = options.text(QStringLiteral("series-out"));
    if (series_bands != series_out.has_value())
        throw options.error(series_bands ? QStringLiteral("--series-band")
                                         : QStringLiteral("--series-out"),
                            QStringLiteral("--series-band and --series-out go together"));
    if (series_out) {
        if (series_out->isEmpty())
            throw options.error(QStringLiteral("--series-out"),
                                QStringLiteral("the file name is empty"));
        // --series-integral only changes how the bands are read, so it has no effect without
        // --series-out.
        settings.series_bands =
            SeriesCommand::readBands(options, QStringLiteral("series-band"),
                                     options.isSet(QStringLiteral("series-integral")));
        settings.series_out = *series_out;
        // A series measured before is never lost by a run that merely reuses its name.
        settings.series_overwrite = options.isSet(QStringLiteral("overwrite"));
        // This refusal happens before any device is touched. Only an existing regular file counts,
        // because QFileInfo::isFile is false for a folder or a missing path.
        if (!settings.series_overwrite && QFileInfo(*series_out).isFile())
            throw options.error(QStringLiteral("--series-out"),
                                QStringLiteral("%1 already exists; give --overwrite to replace it")
                                    .arg(QDir::toNativeSeparators(*series_out)));
    } else if (options.isSet(QStringLiteral("overwrite"))) {
        throw options.error(QStringLiteral("--overwrite"),
                            QStringLiteral("only with --series-out"));
    }

    // The session takes its own copy of the settings, and its run decides the exit status.
    AcquisitionSession session(settings);
    return session.run();
}
