/*
 * Runs the ports command. run reads the repeatable --port option and builds a PortDiscovery from
 * the system's serial port list (SysfsPortLister), the default opener and the extra paths. It then
 * prints one result line for each device that listComPorts returns. When nothing answers, only an
 * info log message is written, so the exit status is 0 either way.
 */
#include "PortsCommand.h"

#include "Console.h"
#include "OptionReader.h"
#include "serial/PortDiscovery.h"
#include "serial/SysfsPortLister.h"

QString PortsCommand::help() {
    return QStringLiteral(
        "Usage: quorix-spectroscopy-cli ports [--port PATH ...]\n"
        "\n"
        "Asks every USB serial port \"<device?>\", as the connection dialog does, and prints one\n"
        "line \"{name} ({port})\" per Quorix spectrometer that answers. Nothing is printed when\n"
        "none answers.\n"
        "\n"
        "  --port PATH   also ask this port, which the system does not list (a link under\n"
        "                /dev/serial/by-id, a pseudo-terminal); repeatable\n");
}

int PortsCommand::run(const QStringList& arguments) {
    OptionReader options(QStringLiteral("ports"));
    options.addOption(QStringLiteral("port"), QStringLiteral("PATH"), QStringLiteral("port"));
    if (options.parseShowingHelp(arguments, &help))
        return 0;
    // ports takes no positional arguments; noPositional refuses any that are given.
    options.noPositional();

    const SysfsPortLister lister;
    const PortDiscovery discovery(lister, PortDiscovery::defaultOpener(),
                                  options.texts(QStringLiteral("port")));
    const QList<COMObject> found = discovery.listComPorts();
    for (const COMObject& com : found)
        Console::printResult(com.toString());
    // Finding nothing is not an error. The message goes to the log category, standard output stays
    // empty and the status stays 0.
    if (found.isEmpty())
        qCInfo(lcCli).noquote() << QStringLiteral("No spectrometer found");
    return 0;
}
