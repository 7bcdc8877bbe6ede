/*
 * Runs the series command. run collects the spectrum paths and the --band specifications and
 * builds the rows with SeriesFromFiles::build. It reports each file left out on standard error and
 * writes the rows as CSV through SeriesCsv, either to a file or to standard output. readBands
 * turns each --band text into a SeriesBand, all with the same integral setting, and stops the
 * command at the first text that does not parse. Files left out do not stop the command as long as
 * at least one file gives a row; they only set the exit status to 1.
 */
#include "SeriesCommand.h"

#include "CommandFailure.h"
#include "Console.h"
#include "OptionReader.h"
#include "data/SeriesCsv.h"
#include "data/SeriesFromFiles.h"

QString SeriesCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli series FILE... --band SPEC [--band SPEC ...] [options]\n"
        "\n"
        "Follows bands through spectrum files: one row per file, in the order of the files'\n"
        "Timestamp (to the second; files of the same second in the order of the last number\n"
        "in their spectrum's name, those without one last, then by file name), as CSV with\n"
        "the columns Elapsed (s),Timestamp,<band>... on standard output. A value that cannot be\n"
        "formed (no pixel in the window, no peak) is left empty. Files that cannot be read or\n"
        "carry no readable Timestamp are named on standard error and left out; the exit status\n"
        "is then 1.\n"
        "\n"
        "  --band SPEC   CENTRE:HALF  the mean of the Intensity column over CENTRE +- HALF nm\n"
        "                peak:CENTRE:HALF  the highest peak inside: its centre (nm), and its\n"
        "                height and full width at half that height (nm), both above the\n"
        "                local baseline (a dark offset or continuum changes neither):\n"
        "                three columns\n"
        "                (repeat for more bands)\n"
        "  --integral    windows give their integral over wavelength instead of their mean\n"
        "  --out FILE    write the CSV to FILE instead of standard output\n");
}

int SeriesCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("series"));
    options.addOption(QStringLiteral("band"), QStringLiteral("SPEC"), QStringLiteral("band"));
    options.addFlag(QStringLiteral("integral"), QStringLiteral("integral"));
    options.addOption(QStringLiteral("out"), QStringLiteral("FILE"), QStringLiteral("file"));
    if (options.parseShowingHelp(arguments, &help))
        return 0;
    // Every positional argument is a file path. The order given here is not the row order, which
    // the help says follows the timestamps.
    const QStringList paths = options.positionalArguments();
    if (paths.isEmpty())
        throw options.error(QStringLiteral("FILE"), QStringLiteral("no spectrum file is given"));
    // --integral applies to every band at once; bands cannot mix mean and integral.
    const QVector<SeriesBand> bands =
        readBands(options, QStringLiteral("band"), options.isSet(QStringLiteral("integral")));
    // When --out is absent there is no value. When it is given but empty, it cannot name a file
    // and is a usage error.
    const std::optional<QString> out = options.text(QStringLiteral("out"));
    if (out && out->isEmpty())
        throw options.error(QStringLiteral("--out"), QStringLiteral("the file name is empty"));

    // All command-line checks are done before the first file is read.
    const SeriesFromFiles::Result result = SeriesFromFiles::build(paths, bands);
    // Failures are printed before the empty check, so the user sees why no file could be used.
    for (const QString& failure : result.failures)
        Console::printError(QStringLiteral("Left out %1").arg(failure));
    // When every file fails there is nothing to write. The command ends as a CommandFailure,
    // status 1, instead of printing a CSV with only a header.
    if (result.series.isEmpty())
        throw CommandFailure(QStringLiteral("No spectrum file could be used"));
    if (out) {
        // write returns an empty text on success and the failure description otherwise.
        const QString failure = SeriesCsv::write(*out, result.series);
        if (!failure.isEmpty())
            throw CommandFailure(QStringLiteral("Cannot write %1").arg(failure));
        // With --out, standard output carries only the path written.
        Console::printResult(*out);
    } else {
        // text returns UTF-8 bytes, which are decoded back for the console.
        Console::printText(QString::fromUtf8(SeriesCsv::text(result.series)));
    }
    // Partial success: the CSV was produced, but at least one file was left out, so the status is
    // 1.
    return result.failures.isEmpty() ? 0 : 1;
}

QVector<SeriesBand> SeriesCommand::readBands(const OptionReader& options, const QString& name,
                                             bool integral) {
    // One SeriesBand is made per --band, in the order the options were given.
    const QStringList texts = options.texts(name);
    if (texts.isEmpty())
        throw options.error(QStringLiteral("--%1").arg(name),
                            QStringLiteral("at least one band is needed"));
    QVector<SeriesBand> bands;
    for (const QString& text : texts) {
        // parse returns nothing for a text of neither form; the error message also names a half
        // width not above 0.
        const std::optional<SeriesBand> band = SeriesBand::parse(text, integral);
        if (!band)
            throw options.error(
                QStringLiteral("--%1").arg(name),
                QStringLiteral("\"%1\" is neither CENTRE:HALF nor peak:CENTRE:HALF with a half "
                               "width above 0")
                    .arg(text));
        bands << *band;
    }
    return bands;
}
