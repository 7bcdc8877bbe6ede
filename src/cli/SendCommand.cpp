/*
 * Runs the send command. run checks that a --port and exactly one non-empty TEXT are given, then
 * wraps TEXT through DeviceCommands::wrapCommand. It sends the wrapped text through a Spectrometer
 * attached to the port, closes the port and prints the answer line. The port is closed before the
 * answer is looked at, so it is also closed when there is no answer. An empty optional from
 * shown() is treated as a device that could not be reached and ends as a CommandFailure.
 */
#include "SendCommand.h"

#include "protocol/DeviceCommands.h"

#include "CommandFailure.h"
#include "Console.h"
#include "DeviceAccess.h"
#include "OptionReader.h"
#include "device/Spectrometer.h"

#include <optional>

QString SendCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli send --port PATH TEXT\n"
        "\n"
        "Sends TEXT to the spectrometer as the command console does: \"<\" is put in front and\n"
        "\">\" at the end where missing, nothing else is changed. Prints the device's answer line\n"
        "without its line end, \"No response\" when the device sent an empty line, or\n"
        "\"binary answer, N bytes\" for an answer that is not text (a frame asked for by hand).\n"
        "\n"
        "  --port PATH   the spectrometer's serial port (required)\n"
        "\n"
        "Example: quorix-spectroscopy-cli send --port /dev/ttyACM0 itime?\n");
}

// wrap only delegates, so the command line and the command console share the same wrapping rules.
QString SendCommand::wrap(const QString& text) {
    return DeviceCommands::wrapCommand(text);
}

int SendCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("send"));
    options.addOption(QStringLiteral("port"), QStringLiteral("PATH"), QStringLiteral("port"));
    if (options.parseShowingHelp(arguments, &help))
        return 0;
    const QString port = options.requiredText(QStringLiteral("port"));
    const QStringList texts = options.positionalArguments();
    if (texts.isEmpty())
        throw options.error(QStringLiteral("TEXT"),
                            QStringLiteral("the command to send is missing"));
    // A second positional argument usually means a TEXT with blanks was not quoted; the error
    // names that extra argument.
    if (texts.size() > 1)
        throw options.error(texts.at(1), QStringLiteral("unexpected argument (quote a TEXT that "
                                                        "holds blanks)"));
    // An explicitly empty TEXT is refused before any port is opened.
    if (texts.first().isEmpty())
        throw options.error(QStringLiteral("TEXT"), QStringLiteral("the command is empty"));

    // The Spectrometer has no parent object and exists only for this one exchange.
    Spectrometer spectrometer(nullptr);
    DeviceAccess::attach(spectrometer, port);
    const std::optional<QString> answer =
        spectrometer.exchangeCommand(wrap(texts.first()).toUtf8()).shown();
    spectrometer.closeCOMPort();
    if (!answer)
        throw CommandFailure(
            QStringLiteral("No answer: the device at %1 could not be reached").arg(port));
    QString line = *answer;
    // Every trailing CR and LF is removed, so "42\r\n" prints as "42"; line ends inside the answer
    // stay.
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    Console::printResult(line);
    return 0;
}
