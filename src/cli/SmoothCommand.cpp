/*
 * Runs the smooth command. run checks --points, --order and --out, reads the spectrum file, wraps
 * its record in a LoadedSpectrum, and fills the Smoothed column with smoothData. It then writes
 * the result through SpectrumFile::write into the output folder. Checks that need only the command
 * line come before the file is read. The check of --points against the row count comes after,
 * because it needs the data. Existing files are not overwritten: an AlreadyExists outcome ends the
 * command as a failure.
 */
#include "SmoothCommand.h"

#include "CommandFailure.h"
#include "Console.h"
#include "OptionReader.h"
#include "data/LoadedSpectrum.h"
#include "data/SpectrumFile.h"

#include <QDir>
#include <QFileInfo>

#include <limits>
#include <stdexcept>

QString SmoothCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli smooth FILE --points N --order K --out DIR\n"
        "\n"
        "Fills the Smoothed column of a spectrum file with the Savitzky-Golay filter of its\n"
        "Intensity column (a window of N samples, a polynomial of degree K) and writes the\n"
        "spectrum into DIR (created when missing) under its own file name, every other field\n"
        "unchanged. Prints the path of the file written. A file of that name in DIR is an error.\n"
        "\n"
        "  --points N   window length: above K and at most the number of rows\n"
        "  --order K    polynomial degree: 1 or more, below N\n"
        "  --out DIR    folder to write into (required)\n");
}

int SmoothCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("smooth"));
    options.addOption(QStringLiteral("points"), QStringLiteral("N"), QStringLiteral("points"));
    options.addOption(QStringLiteral("order"), QStringLiteral("K"), QStringLiteral("order"));
    options.addOption(QStringLiteral("out"), QStringLiteral("DIR"), QStringLiteral("folder"));
    if (options.parseShowingHelp(arguments, &help))
        return 0;
    const QString path = options.onePositional(QStringLiteral("FILE"),
                                               QStringLiteral("the spectrum file is missing"));

    constexpr int most = std::numeric_limits<int>::max();
    // requiredText is called for both options first, so an absent one is reported as missing. The
    // dereferences of integer below rely on both being present; the returned texts are not needed.
    options.requiredText(QStringLiteral("points"));
    options.requiredText(QStringLiteral("order"));
    const int order = *options.integer(QStringLiteral("order"), 1, most);
    // The lowest points value is 2 because order is at least 1 and has to stay below points.
    const int points = *options.integer(QStringLiteral("points"), 2, most);
    // For example, --points 3 --order 3 is refused, while --points 5 --order 2 passes.
    if (order >= points)
        throw options.error(QStringLiteral("--order"),
                            QStringLiteral("%1 is not below --points %2").arg(order).arg(points));
    const QString out = options.requiredText(QStringLiteral("out"));
    if (out.isEmpty())
        throw options.error(QStringLiteral("--out"), QStringLiteral("the folder is empty"));

    const SpectrumFile::ReadResult file = SpectrumFile::read(path);
    if (!file.ok())
        throw CommandFailure(QStringLiteral("Cannot read %1").arg(file.message));
    // If LoadedSpectrum's constructor throws std::invalid_argument, the lambda turns it into a
    // CommandFailure that names the file, instead of leaving it to the generic exception handler.
    LoadedSpectrum spectrum = [&file, &path] {
        try {
            return LoadedSpectrum(0, QString(), *file.record);
        } catch (const std::invalid_argument& error) {
            throw CommandFailure(
                QStringLiteral("Cannot read %1: %2").arg(path, QString::fromUtf8(error.what())));
        }
    }();
    const int rows = spectrum.data().size();
    // For example, a file of 2048 rows accepts --points up to 2048.
    if (points > rows)
        throw options.error(
            QStringLiteral("--points"),
            QStringLiteral("%1 is more than the file's %2 rows").arg(points).arg(rows));
    spectrum.smoothData(points, order);

    // An existing path that is not a folder gets its own message before mkpath is tried.
    const QFileInfo folder(out);
    if (folder.exists() && !folder.isDir())
        throw CommandFailure(QStringLiteral("Cannot write into %1: it is not a folder").arg(out));
    // mkpath also returns true when the folder already exists, so an existing DIR is accepted.
    if (!QDir().mkpath(out))
        throw CommandFailure(QStringLiteral("Cannot create the folder %1").arg(out));
    const SpectrumFile::WriteOutcome outcome = SpectrumFile::write(spectrum, out);
    if (outcome.status == SpectrumFile::WriteOutcome::Status::AlreadyExists)
        throw CommandFailure(
            QStringLiteral("%1 already exists; nothing was written").arg(outcome.path));
    // Any other outcome that is not done is reported with the outcome's own message.
    if (!outcome.done())
        throw CommandFailure(QStringLiteral("Cannot write %1").arg(outcome.message()));
    Console::printResult(outcome.path);
    return 0;
}
