#include "Startup.h"

#include "ExceptHook.h"
#include "MainWindow.h"
#include "QuorixApplication.h"
#include "QuorixResources.h"
#include "SetStylesheet.h"
#include "app/AppIdentity.h"
#include "app/CrashHandler.h"
#include "app/ErrorRecord.h"
#include "app/LogFile.h"
#include "presenters/DeviceSupervision.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/WindowConfig.h"
#include "widgets/SplashProgress.h"

#include <QColor>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QImageReader>
#include <QLoggingCategory>
#include <QModelIndex>
#include <QPainter>
#include <QPixmap>
#include <QSerialPortInfo>
#include <QSplashScreen>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QVector>

#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcStartup, "gui.main", QtInfoMsg)

namespace Startup {

namespace {

constexpr int kLoadingStages = 17;

QPixmap renderSplashImage() {
    QSvgRenderer renderer(QStringLiteral(":/quorix-logo-tagline"));
    const QSize size = renderer.defaultSize().isValid() ? renderer.defaultSize() : QSize(640, 300);
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter);
    return pixmap;
}

bool hasArgument(int argc, char* argv[], const char* argument) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], argument) == 0)
            return true;
    return false;
}

const char* const kHelp =
    "Usage: quorix-spectroscopy [options]\n"
    "\n"
    "The desktop application for Quorix spectrometers.\n"
    "\n"
    "Options:\n"
    "  --simulated    offer a simulated spectrometer in the connection dialog\n"
    "  --port PATH    offer the serial port PATH in the connection dialog even when the\n"
    "                 system does not list it (may be given more than once)\n"
    "  --help         show this help and exit\n"
    "  --version      print the version and exit\n";

// Reads --simulated and --port; false (with a message on standard error) for anything else.
bool readPortOptions(const QStringList& arguments, DeviceSupervision::PortOptions& options) {
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QStringLiteral("--simulated")) {
            options.simulated = true;
        } else if (argument == QStringLiteral("--port") && i + 1 < arguments.size()) {
            options.extra_ports << arguments.at(++i);
        } else if (argument.startsWith(QStringLiteral("--port="))) {
            options.extra_ports << argument.mid(7);
        } else {
            std::fprintf(stderr, "quorix-spectroscopy: unknown option '%s' (see --help)\n",
                         qPrintable(argument));
            return false;
        }
    }
    return true;
}

} // namespace

const std::vector<std::function<void()>>& loadingStages() {
    // Each stage readies one facility the main window relies on, in the order it is needed.
    static const std::vector<std::function<void()>> stages{
        [] { qRegisterMetaType<QVector<double>>("QVector<double>"); },    // numerical arrays
        [] { qRegisterMetaType<QColor>(); },                              // colour maps
        [] { static_cast<void>(AppIdentity::version()); },                // version comparison
        [] { qRegisterMetaType<QModelIndex>(); },                         // data tables
        [] { static_cast<void>(QCoreApplication::libraryPaths()); },      // Qt core
        [] { static_cast<void>(QFontDatabase().families()); },            // Qt GUI
        [] { static_cast<void>(QApplication::style()); },                 // Qt widgets
        [] { static_cast<void>(QImageReader::supportedImageFormats()); }, // plotting
        [] { QuorixResources::init(); },                                  // icon fonts
        [] { qRegisterMetaType<QVector<int>>("QVector<int>"); },          // scientific routines
        [] { static_cast<void>(QSerialPortInfo::availablePorts()); },     // serial ports
        [] { qRegisterMetaType<ErrorRecord>(); },                         // application package
        [] {},                                                            // models
        [] {},                                                            // presenters
        [] {},                                                            // utilities
        [] {},                                                            // views
        [] {},                                                            // main window class
    };
    return stages;
}

void runLoadingStages(SplashProgress* progress) {
    for (const auto& stage : loadingStages()) {
        stage();
        progress->setValue(progress->value() + 1);
        progress->repaint();
    }
}

std::pair<QSplashScreen*, SplashProgress*> splashScreen() {
    auto* splash = new QSplashScreen(renderSplashImage());
    splash->setAttribute(Qt::WA_DeleteOnClose);
    auto* progress = new SplashProgress(kLoadingStages, splash);
    auto* layout = new QGridLayout(splash);
    layout->setContentsMargins(12, 12, 12, 10);
    layout->addWidget(progress, 0, 0, Qt::AlignBottom | Qt::AlignHCenter);
    splash->show();
    return {splash, progress};
}

int main(int argc, char* argv[]) {
    if (hasArgument(argc, argv, "--version")) {
        std::printf("%s\n", qPrintable(AppIdentity::versionString()));
        return 0;
    }
    if (hasArgument(argc, argv, "--help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }

    CrashHandler::install();
    QuorixApplication app(argc, argv); // catches what escapes event handlers
    QCoreApplication::setOrganizationName(AppIdentity::organizationName());
    QCoreApplication::setOrganizationDomain(AppIdentity::organizationDomain());
    QCoreApplication::setApplicationName(AppIdentity::applicationName());
    QCoreApplication::setApplicationVersion(AppIdentity::versionString());
    QApplication::setStyle(QStringLiteral("Fusion"));
    LogFile::open(AppIdentity::logFilePath());
    DeviceSupervision::PortOptions portOptions;
    if (!readPortOptions(QCoreApplication::arguments(), portOptions))
        return 2;

    try {
        QuorixResources::init();
        if (WindowConfig::darkThemeAtStart())
            SetStylesheet::dark(app);
        else
            SetStylesheet::light(app);

        qCInfo(lcStartup) << "Show splash screen";
        auto [splash, progress] = splashScreen();
        runLoadingStages(progress);

        MainWindow window(progress);
        window.main_window_presenter->supervision->setPortOptions(portOptions);
        window.initUI();
        splash->finish(&window);
        // Once the event loop runs, with the window shown and the connection dialog closed: the
        // update check of the start-up, which does nothing unless the user switched it on.
        QTimer::singleShot(0, &window,
                           [&window] { window.main_window_presenter->checkForUpdates(true); });
        return QCoreApplication::exec();
    } catch (...) {
        ExceptHook::handleCurrentException();
        return 1;
    }
}

} // namespace Startup
