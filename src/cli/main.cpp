#include "app/AppIdentity.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

void printHelp() {
    std::printf("Usage: quorix-spectroscopy-cli [--help] [--version]\n"
                "\n"
                "Drives a Quorix spectrometer without the desktop window.\n"
                "\n"
                "Options:\n"
                "  --help     show this help and exit\n"
                "  --version  print the version and exit\n");
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(AppIdentity::organizationName());
    QCoreApplication::setOrganizationDomain(AppIdentity::organizationDomain());
    QCoreApplication::setApplicationName(AppIdentity::applicationName());
    QCoreApplication::setApplicationVersion(AppIdentity::versionString());

    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty() || args.contains(QStringLiteral("--help")) ||
        args.contains(QStringLiteral("-h"))) {
        printHelp();
        return 0;
    }
    if (args.contains(QStringLiteral("--version"))) {
        std::printf("%s\n", qPrintable(AppIdentity::versionString()));
        return 0;
    }
    std::fprintf(stderr, "quorix-spectroscopy-cli: unknown option '%s' (see --help)\n",
                 qPrintable(args.first()));
    return 2;
}
