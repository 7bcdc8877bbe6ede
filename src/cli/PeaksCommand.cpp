/*
 * Runs the peaks command. run reads the options and one spectrum file, picks the Intensity or the
 * Smoothed column, and passes it with the wavelength column to peaksDocument. peaksDocument runs
 * SpectrometerPlotModel::findPeaks and turns each found peak into one JSON object. The PeakSearch
 * result holds parallel lists: peaks, plus one list per measure, all read at the same position i.
 * Options left out fall back to PeakFinderDefaults. A file that cannot be read, or a missing
 * Smoothed column, ends the command with a CommandFailure before anything is printed.
 */
#include "PeaksCommand.h"

#include "CommandFailure.h"
#include "Console.h"
#include "JsonMembers.h"
#include "OptionReader.h"
#include "app/Defaults.h"
#include "data/SpectrumFile.h"
#include "numeric/SpectrometerPlotModel.h"

#include <limits>

// The defaults written in this text match PeakFinderDefaults and have to be changed together with
// them.
QString PeaksCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli peaks FILE [options]\n"
        "\n"
        "Finds the peaks of a spectrum file's Intensity column as the plot does and prints them\n"
        "as one JSON document: {\"peaks\": [{\"index\", \"wavelength\", \"value\", "
        "\"prominence\",\n"
        "\"width\", \"width_height\", \"left_ips\", \"right_ips\"}, ...]}, in ascending index. "
        "Widths\n"
        "are measured at half the prominence; width, left_ips and right_ips are in samples.\n"
        "There is no limit on the number of peaks.\n"
        "\n"
        "  --height H      smallest peak value (default 0.0)\n"
        "  --threshold T   smallest step down to both neighbours (default 0.0)\n"
        "  --prominence P  smallest prominence (default 10000)\n"
        "  --width W       smallest width in samples (default 0.0)\n"
        "  --smoothed      search the Smoothed column instead\n");
}

QByteArray PeaksCommand::peaksDocument(const QVector<double>& values,
                                       const QVector<double>& wavelengths, double height,
                                       double threshold, double prominence, double width) {
    // The loop keeps the order of found.peaks, so the ascending index order promised in the help
    // rests on findPeaks.
    const SpectrometerPlotModel::PeakSearch found =
        SpectrometerPlotModel::findPeaks(values, height, threshold, prominence, width);
    QList<QByteArray> peaks;
    // i indexes every parallel list at once, so each list has to hold as many entries as
    // found.peaks.
    for (int i = 0; i < found.peaks.size(); ++i) {
        const int index = found.peaks[i];
        JsonMembers peak;
        peak.add(QStringLiteral("index"), index);
        // A wavelength table shorter than the values has no wavelength for the peak.
        peak.add(QStringLiteral("wavelength"),
                 index < wavelengths.size() ? QJsonValue(wavelengths[index]) : QJsonValue());
        // The value comes from findPeaks' peak_heights and is not read again from values.
        peak.add(QStringLiteral("value"), found.peak_heights[i]);
        peak.add(QStringLiteral("prominence"), found.prominences[i]);
        peak.add(QStringLiteral("width"), found.widths[i]);
        // width_height is the level at which width was measured; the help puts it at half the
        // prominence.
        peak.add(QStringLiteral("width_height"), found.width_heights[i]);
        // left_ips and right_ips are in samples, like width, not in nanometres; turning them into
        // wavelengths is left to the reader of the document.
        peak.add(QStringLiteral("left_ips"), found.left_ips[i]);
        peak.add(QStringLiteral("right_ips"), found.right_ips[i]);
        // Each peak is stored as finished JSON text and joined by arrayText below.
        peaks << peak.toJson();
    }
    // addJson inserts the joined peak texts as they are, without parsing them again. With no peak
    // the list is empty, and the document still has its peaks member.
    return JsonMembers().addJson(QStringLiteral("peaks"), JsonMembers::arrayText(peaks)).toJson();
}

int PeaksCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("peaks"));
    options.addOption(QStringLiteral("height"), QStringLiteral("H"), QStringLiteral("height"));
    options.addOption(QStringLiteral("threshold"), QStringLiteral("T"),
                      QStringLiteral("threshold"));
    options.addOption(QStringLiteral("prominence"), QStringLiteral("P"),
                      QStringLiteral("prominence"));
    options.addOption(QStringLiteral("width"), QStringLiteral("W"), QStringLiteral("width"));
    options.addFlag(QStringLiteral("smoothed"), QStringLiteral("smoothed column"));
    // parseShowingHelp returns true once it has printed the help; the command then ends with
    // status 0 and never opens the file.
    if (options.parseShowingHelp(arguments, &help))
        return 0;
    const QString path = options.onePositional(QStringLiteral("FILE"),
                                               QStringLiteral("the spectrum file is missing"));

    // With infinite bounds, any number passes for each of the four conditions, negative ones
    // included.
    constexpr double low = -std::numeric_limits<double>::infinity();
    constexpr double high = std::numeric_limits<double>::infinity();
    // value_or supplies the default when the option was not given.
    const double height = options.decimal(QStringLiteral("height"), low, high)
                              .value_or(PeakFinderDefaults::MIN_HEIGHT);
    const double threshold = options.decimal(QStringLiteral("threshold"), low, high)
                                 .value_or(PeakFinderDefaults::MIN_THRESHOLD);
    // MIN_PROMINENCE is the int 10000; it converts to the double 10000.0 here.
    const double prominence = options.decimal(QStringLiteral("prominence"), low, high)
                                  .value_or(PeakFinderDefaults::MIN_PROMINENCE);
    const double width =
        options.decimal(QStringLiteral("width"), low, high).value_or(PeakFinderDefaults::MIN_WIDTH);
    const bool smoothed = options.isSet(QStringLiteral("smoothed"));

    const SpectrumFile::ReadResult file = SpectrumFile::read(path);
    if (!file.ok())
        throw CommandFailure(QStringLiteral("Cannot read %1").arg(file.message));
    const SpectrumFileRecord& record = *file.record;
    // --smoothed needs the optional Smoothed column. A file without it fails instead of falling
    // back to Intensity.
    if (smoothed && !record.smoothed)
        throw CommandFailure(
            QStringLiteral("%1 has no Smoothed column (a table of four columns)").arg(path));
    // values is a reference into the record, which lives until the end of run.
    const QVector<double>& values = smoothed ? *record.smoothed : record.Intensity;
    // The wavelengths are always record.Wavelength, whichever column is searched.
    Console::printJson(
        peaksDocument(values, record.Wavelength, height, threshold, prominence, width));
    return 0;
}
