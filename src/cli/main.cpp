/*
 * Entry point of the command-line program. main sets up the application identity and the console.
 * exitStatus runs runProgram and maps the exceptions it throws to exit statuses. runProgram
 * dispatches on the first argument to one entry of the command table. That same table feeds the
 * command list in the program help, so an entry added there appears in both the dispatch and the
 * help. After the command returns, main checks whether results meant for standard output were
 * lost, and turns a success into a failure when they were.
 */
#include "AcquireCommand.h"
#include "AutoExposeCommand.h"
#include "CalibrateCommand.h"
#include "CommandFailure.h"
#include "Console.h"
#include "ExitStatus.h"
#include "OptionReader.h"
#include "PeaksCommand.h"
#include "PortsCommand.h"
#include "SendCommand.h"
#include "SeriesCommand.h"
#include "SmoothCommand.h"
#include "UsageError.h"
#include "app/AppIdentity.h"

#include <QCoreApplication>
#include <QStringList>

#include <exception>
#include <functional>
#include <utility>
#include <vector>

namespace {

// name is compared exactly with the first argument; summary is the command's line in the program
// help.
struct Command {
    const char* name;
    const char* summary;
    std::function<int(const QStringList&)> run;
};

// The table is a function-local static, built once on the first call.
const std::vector<Command>& commands() {
    static const std::vector<Command> table{
        {"ports", "list the spectrometers on the serial ports", &PortsCommand::run},
        {"acquire", "take spectra and write them as spectrum files", &AcquireCommand::run},
        {"autoexpose", "find the integration time for a target light level (JSON)",
         &AutoExposeCommand::run},
        {"send", "send one command to the device and print its answer", &SendCommand::run},
        {"peaks", "find the peaks of a spectrum file (JSON)", &PeaksCommand::run},
        {"smooth", "smooth a spectrum file into another folder", &SmoothCommand::run},
        {"series", "follow bands through spectrum files by their timestamps (CSV)",
         &SeriesCommand::run},
        {"calibrate", "fit a wavelength calibration and write it to the device (JSON)",
         &CalibrateCommand::run},
    };
    return table;
}

QString programHelp() {
    QString text = QStringLiteral(
        "Usage: quorix-spectroscopy-cli [--help] [--version] COMMAND [OPTIONS]\n"
        "\n"
        "Drives a Quorix spectrometer without the desktop window and works on its spectrum\n"
        "files. Results go to standard output, progress and messages to standard error.\n"
        "\n"
        "Commands:\n");
    // The width -12 pads the name, left-aligned, to 12 characters: "ports" becomes "ports"
    // followed by 7 blanks, then its summary.
    for (const Command& command : commands())
        text += QStringLiteral("  %1%2\n")
                    .arg(QString::fromLatin1(command.name), -12)
                    .arg(QString::fromLatin1(command.summary));
    text += QStringLiteral("\n"
                           "Options:\n"
                           "  --help     show this help (COMMAND --help: the command's options)\n"
                           "  --version  print the version\n"
                           "\n"
                           "Exit status: 0 success, 1 failure (device, file), 2 usage error,\n"
                           "3 calibration written but not added to the history (calibrate).\n");
    return text;
}

int runProgram(const QStringList& arguments) {
    if (arguments.isEmpty()) {
        Console::printText(programHelp());
        return 0;
    }
    const QString& first = arguments.first();
    // Only the first argument can name a command, so an option placed before the command name is
    // not dispatched.
    for (const Command& command : commands())
        if (first == QLatin1String(command.name))
            return command.run(arguments.mid(1));

    // This is reached only when the first argument is no command. It parses the program-level
    // options under an empty command name, and --help is handled by parseShowingHelp.
    OptionReader options(QString{});
    options.addFlag(QStringLiteral("version"), QStringLiteral("version"));
    if (options.parseShowingHelp(arguments, &programHelp))
        return 0;
    if (options.isSet(QStringLiteral("version"))) {
        Console::printResult(AppIdentity::versionString());
        return 0;
    }
    // The unknown word reported is the first positional argument, or the first argument itself
    // when there is no positional argument.
    const QString unknown = options.positionalArguments().value(0, first);
    throw options.error(unknown, QStringLiteral("unknown command"));
}

// The exit status of the command line given.
int exitStatus(const QStringList& arguments) {
    // UsageError derives from std::runtime_error, so it has to be caught before std::exception;
    // otherwise it would end with FAILURE instead of USAGE.
    try {
        return runProgram(arguments);
    } catch (const UsageError& error) {
        Console::printError(error.message());
        return ExitStatus::USAGE;
    } catch (const CommandFailure& failure) {
        Console::printError(failure.message());
        return ExitStatus::FAILURE;
    } catch (const std::exception& error) {
        Console::printError(QString::fromUtf8(error.what()));
        return ExitStatus::FAILURE;
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // The standard output is reserved first, before anything else in the program can print.
    Console::reserveStandardOutput();
    QCoreApplication app(argc, argv);
    // The identity is set before any command runs; the header notes that these names also place
    // the stored settings.
    QCoreApplication::setOrganizationName(AppIdentity::organizationName());
    QCoreApplication::setOrganizationDomain(AppIdentity::organizationDomain());
    QCoreApplication::setApplicationName(AppIdentity::applicationName());
    QCoreApplication::setApplicationVersion(AppIdentity::versionString());
    Console::installLogHandler();

    // mid(1) drops the program path, leaving the command name and its arguments.
    const int status = exitStatus(QCoreApplication::arguments().mid(1));
    // Results a script never got are no success, whatever the command did; a status that
    // promises printed results (the calibration's history status) is a failure then too.
    if (const auto lost = Console::resultsLost()) {
        Console::printError(
            QStringLiteral("The results could not be written to standard output: %1").arg(*lost));
        const bool promisedResults =
            status == ExitStatus::SUCCESS || status == ExitStatus::HISTORY_NOT_WRITTEN;
        // Usage errors and failures keep their own status, since they promise no printed results.
        return promisedResults ? ExitStatus::FAILURE : status;
    }
    return status;
}
