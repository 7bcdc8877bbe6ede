// quorix-device-emulator: the spectrometer on a pseudo-terminal, for end-to-end tests and for
// trying the application without hardware. Prints the terminal's path as the first line of its
// standard output, then answers the device protocol on it. See README.md beside this file.

#include "DeviceEmulator.h"
#include "EmulatorOptions.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <exception>
#include <tuple>

namespace {

// Writes the message to standard error behind the program name and returns 2, so every rejected
// option and every caught exception ends main with exit status 2.
int fail(const QString& message) {
    std::fprintf(stderr, "quorix-device-emulator: %s\n", message.toLocal8Bit().constData());
    return 2;
}

// Reads a whole number option; false (with a message) when it is not one or below `minimum`.
bool readInt(const QCommandLineParser& parser, const QString& option, qint64 minimum, qint64& out,
             QString& error) {
    // isSet is false for an option that has only its declared default, so `out` keeps the caller's
    // starting value. This is why main starts its locals at the same values as the declared
    // defaults.
    if (!parser.isSet(option))
        return true;
    bool ok = false;
    // toLongLong accepts only integer text, so "12.5" or "1e3" fail. The minimum check then
    // rejects, for example, --vanish-after 0 against its minimum of 1.
    const qint64 value = parser.value(option).toLongLong(&ok);
    if (!ok || value < minimum) {
        error = QStringLiteral("--%1 needs a whole number of at least %2").arg(option).arg(minimum);
        return false;
    }
    out = value;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // With SIGPIPE ignored, a write to a reader that has gone away returns an error instead of
    // terminating the process.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorix-device-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Emulates the Quorix spectrometer on a pseudo-terminal."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("name"), QStringLiteral("Device name (answer to <device?>)."),
         QStringLiteral("text"), QStringLiteral("Quorix Spectrometer")},
        {QStringLiteral("serial"), QStringLiteral("Serial number (answer to <serialno?>)."),
         QStringLiteral("text"), QStringLiteral("EMU-0001")},
        {QStringLiteral("start-pixel"), QStringLiteral("First pixel."), QStringLiteral("n"),
         QStringLiteral("0")},
        {QStringLiteral("end-pixel"), QStringLiteral("Last pixel."), QStringLiteral("n"),
         QStringLiteral("3693")},
        {QStringLiteral("itime"), QStringLiteral("Integration time in microseconds."),
         QStringLiteral("us"), QStringLiteral("1000")},
        {QStringLiteral("itime-limits"),
         QStringLiteral("The integration times the device takes, microseconds: a set outside "
                        "them is clamped and the answer says the time kept."),
         QStringLiteral("min:max")},
        {QStringLiteral("wavs"), QStringLiteral("Wavelength answer: quadratic or zeros."),
         QStringLiteral("kind"), QStringLiteral("quadratic")},
        {QStringLiteral("wavs-count"),
         QStringLiteral("Numbers in the wavelength answer (default: one per pixel)."),
         QStringLiteral("n")},
        {QStringLiteral("seed"), QStringLiteral("Seed of the counts' noise."), QStringLiteral("n"),
         QStringLiteral("1")},
        {QStringLiteral("baseline"), QStringLiteral("Counts away from the peak."),
         QStringLiteral("counts"), QStringLiteral("1000")},
        {QStringLiteral("amplitude"), QStringLiteral("Peak height above the baseline."),
         QStringLiteral("counts"), QStringLiteral("30000")},
        {QStringLiteral("noise"), QStringLiteral("Counts vary by up to this much either way."),
         QStringLiteral("counts"), QStringLiteral("50")},
        {QStringLiteral("light"),
         QStringLiteral("Linear light response: the peak rises this many counts per ms of "
                        "integration time above the baseline, clipped at full scale (0: the "
                        "fixed amplitude)."),
         QStringLiteral("counts-per-ms"), QStringLiteral("0")},
        {QStringLiteral("lamp"),
         QStringLiteral("A lamp spectrum: the lines of this lamp-line table instead of the peak."),
         QStringLiteral("file")},
        {QStringLiteral("lamp-calibration"),
         QStringLiteral("The true calibration the lamp's lines are drawn with: c0,c1,c2,c3 of "
                        "c0 + c1 i + c2 i^2 + c3 i^3 over the frame index i (default: the "
                        "wavelength answer's)."),
         QStringLiteral("c0,c1,c2,c3")},
        {QStringLiteral("wavelength-calibration"),
         QStringLiteral("The calibration the wavelength answer follows: c0,c1,c2,c3 over the "
                        "frame index i (default: a quadratic from 320 to 1050 nm)."),
         QStringLiteral("c0,c1,c2,c3")},
        {QStringLiteral("line-width"),
         QStringLiteral("The lamp lines' FWHM in pixels, MIN or MIN:MAX across the range."),
         QStringLiteral("min[:max]"), QStringLiteral("3")},
        {QStringLiteral("crlf"), QStringLiteral("End answers with CR LF instead of LF.")},
        {QStringLiteral("silent-query"),
         QStringLiteral("Leave this command unanswered (name without ?, e.g. corr@400); "
                        "repeatable."),
         QStringLiteral("name")},
        {QStringLiteral("delay-ms"), QStringLiteral("Delay before every answer and frame."),
         QStringLiteral("ms"), QStringLiteral("0")},
        {QStringLiteral("fault"),
         QStringLiteral("Frame fault hang, bad-head, bad-tail, short-frame or odd-bytes, for "
                        "COUNT frames (default 1; 'all' for every frame); repeatable."),
         QStringLiteral("name[:count]")},
        {QStringLiteral("vanish-after"),
         QStringLiteral("Vanish (close the pseudo-terminal) at the first command after "
                        "this many frames."),
         QStringLiteral("frames")},
        {QStringLiteral("link"),
         QStringLiteral("Keep a symbolic link at this path pointing to the terminal."),
         QStringLiteral("path")},
        {QStringLiteral("keep-running"),
         QStringLiteral("Keep running when standard input closes.")},
        {QStringLiteral("verbose"), QStringLiteral("Log traffic to standard error.")},
    });
    // parse, unlike process, leaves the reporting to the caller, so unknown options and missing
    // values come back through errorText and end with status 2.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText());
    // showHelp prints the option list and exits the process with status 0; it does not return.
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    // Only the first stray argument is named in the message.
    if (!parser.positionalArguments().isEmpty())
        return fail(QStringLiteral("unexpected argument %1").arg(parser.positionalArguments()[0]));

    EmulatorOptions options;
    options.name = parser.value(QStringLiteral("name"));
    options.serial = parser.value(QStringLiteral("serial"));
    QString error;
    // These starting values must agree with the default texts declared above, since readInt
    // overwrites them only for options given on the command line. The -1 for wavs-count and
    // vanish-after is below both minimums, so it is left only when the option is absent.
    qint64 start = 0;
    qint64 end = 3693;
    qint64 itime = 1000;
    qint64 wavsCount = -1;
    qint64 delay = 0;
    qint64 vanishAfter = -1;
    qint64 noise = 50;
    if (!readInt(parser, QStringLiteral("start-pixel"), 0, start, error) ||
        !readInt(parser, QStringLiteral("end-pixel"), 0, end, error) ||
        !readInt(parser, QStringLiteral("itime"), 0, itime, error) ||
        !readInt(parser, QStringLiteral("wavs-count"), 0, wavsCount, error) ||
        !readInt(parser, QStringLiteral("delay-ms"), 0, delay, error) ||
        !readInt(parser, QStringLiteral("vanish-after"), 1, vanishAfter, error) ||
        !readInt(parser, QStringLiteral("noise"), 0, noise, error))
        return fail(error);
    // readInt has already made both ends non-negative, and with end at most 65535 the casts to int
    // below stay in range. For example, --start-pixel 10 --end-pixel 5 fails here.
    if (end < start || end > 65535)
        return fail(QStringLiteral("the pixel range must satisfy start <= end <= 65535"));
    options.startPixel = static_cast<int>(start);
    options.endPixel = static_cast<int>(end);
    options.itimeUs = itime;
    if (parser.isSet(QStringLiteral("itime-limits"))) {
        const QStringList pieces = parser.value(QStringLiteral("itime-limits")).split(':');
        // "2000:5000" splits into two pieces. A single number or "1:2:3" gives one or three pieces
        // and becomes std::nullopt without itimeLimitsFrom being called.
        const auto limits =
            pieces.size() == 2 ? itimeLimitsFrom(pieces[0], pieces[1]) : std::nullopt;
        if (!limits)
            return fail(QStringLiteral("--itime-limits takes MIN:MAX in microseconds"));
        std::tie(options.itimeMinUs, options.itimeMaxUs) = *limits;
        // The starting time is clamped into the limits, so --itime 1000 with --itime-limits
        // 2000:5000 starts at 2000 microseconds.
        options.itimeUs = std::clamp(options.itimeUs, options.itimeMinUs, options.itimeMaxUs);
    }
    options.wavelengthCount = static_cast<int>(wavsCount);
    options.delayMs = static_cast<int>(delay);
    options.vanishAfterFrames = static_cast<int>(vanishAfter);
    options.noise = static_cast<int>(noise);

    const QString wavs = parser.value(QStringLiteral("wavs"));
    // The comparison is exact and case-sensitive, so "Zeros" is refused.
    if (wavs != QStringLiteral("quadratic") && wavs != QStringLiteral("zeros"))
        return fail(QStringLiteral("--wavs takes quadratic or zeros"));
    options.zeroWavelengths = wavs == QStringLiteral("zeros");

    bool ok = false;
    // With the declared default "1", value() always has text here, so ok is false only for user
    // text that is not an unsigned whole number.
    options.seed = parser.value(QStringLiteral("seed")).toULongLong(&ok);
    if (!ok)
        return fail(QStringLiteral("--seed needs a whole number"));
    options.baseline = parser.value(QStringLiteral("baseline")).toDouble(&ok);
    if (!ok)
        return fail(QStringLiteral("--baseline needs a number"));
    options.amplitude = parser.value(QStringLiteral("amplitude")).toDouble(&ok);
    if (!ok)
        return fail(QStringLiteral("--amplitude needs a number"));
    options.light = parser.value(QStringLiteral("light")).toDouble(&ok);
    if (!ok || !std::isfinite(options.light) || options.light < 0.0)
        return fail(QStringLiteral("--light needs a number of 0 or more"));

    options.lampFile = parser.value(QStringLiteral("lamp"));
    // Both calibrations are parsed by the same loop over pairs of option name and destination
    // vector. An option that is not given leaves its vector as EmulatorOptions built it.
    for (const auto& [name, target] :
         {std::pair<QString, std::vector<double>*>{QStringLiteral("lamp-calibration"),
                                                   &options.lampCalibration},
          {QStringLiteral("wavelength-calibration"), &options.wavelengthCalibration}}) {
        if (!parser.isSet(name))
            continue;
        // The pieces are appended in order, so the first becomes c0.
        for (const QString& text : parser.value(name).split(',')) {
            const double value = text.toDouble(&ok);
            if (!ok || !std::isfinite(value))
                return fail(QStringLiteral("--%1 takes numbers c0,c1,c2,c3").arg(name));
            target->push_back(value);
        }
    }
    {
        const QStringList widths = parser.value(QStringLiteral("line-width")).split(':');
        bool ok_min = false;
        // ok_max starts true because it is written only when a second piece exists. "3" gives a
        // minimum and maximum of 3, "2:6" gives 2 and 6, and "2:6:9" is refused by the size check.
        bool ok_max = true;
        options.lineWidthMin = widths.value(0).toDouble(&ok_min);
        options.lineWidthMax =
            widths.size() > 1 ? widths.value(1).toDouble(&ok_max) : options.lineWidthMin;
        if (!ok_min || !ok_max || options.lineWidthMin <= 0.0 || options.lineWidthMax <= 0.0 ||
            widths.size() > 2)
            return fail(QStringLiteral("--line-width takes MIN or MIN:MAX pixels"));
    }
    options.crlf = parser.isSet(QStringLiteral("crlf"));
    // Names are stored lower-cased, so "CORR@400" and "corr@400" give the same entry.
    for (const QString& name : parser.values(QStringLiteral("silent-query")))
        options.silent.insert(name.toLower());
    for (const QString& faultText : parser.values(QStringLiteral("fault"))) {
        // split returns at least one piece even for empty text, so parts[0] always exists. A name
        // frameFaultFromName does not know, or a value with more than one colon, is refused.
        const QStringList parts = faultText.split(QLatin1Char(':'));
        const auto fault = frameFaultFromName(parts[0]);
        if (!fault || parts.size() > 2)
            return fail(QStringLiteral("unknown fault %1").arg(faultText));
        int count = 1;
        if (parts.size() == 2) {
            // "hang:all" gives -1, "bad-head:3" gives 3, "bad-head:0" gives 0, and a bare
            // "short-frame" keeps 1. When the count is "all", toInt never runs and ok still holds
            // an earlier result, so the check below tests the text again rather than relying on
            // ok.
            count = parts[1] == QStringLiteral("all") ? -1 : parts[1].toInt(&ok);
            if (parts[1] != QStringLiteral("all") && (!ok || count < 0))
                return fail(QStringLiteral("bad fault count in %1").arg(faultText));
        }
        // Naming the same fault twice keeps the later count.
        options.faults[*fault] = count;
    }
    options.link = parser.value(QStringLiteral("link"));
    // By default the emulator is asked to exit once standard input closes; --keep-running turns
    // that off.
    options.exitOnStdinEof = !parser.isSet(QStringLiteral("keep-running"));
    options.verbose = parser.isSet(QStringLiteral("verbose"));

    try {
        DeviceEmulator emulator(options);
        // The terminal is opened before run so its path can be printed first. The fflush matters
        // because standard output into a pipe is block-buffered, and whoever reads the first line
        // would otherwise wait for it.
        const QByteArray path = emulator.openTerminal().toLocal8Bit();
        std::fprintf(stdout, "%s\n", path.constData());
        std::fflush(stdout);
        return emulator.run();
    } catch (const std::exception& exception) {
        return fail(QString::fromLocal8Bit(exception.what()));
    }
}
