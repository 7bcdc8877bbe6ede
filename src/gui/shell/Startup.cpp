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
#include <QList>
#include <QLoggingCategory>
#include <QModelIndex>
#include <QPainter>
#include <QPair>
#include <QPixmap>
#include <QSerialPortInfo>
#include <QSplashScreen>
#include <QStyle>
#include <QSvgRenderer>
#include <QTimer>
#include <QVector>

#include <cstdio>
#include <cstdlib>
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

// Checks the program's own options ("--…") before any display is opened, so that a mistyped
// option is told as such, wherever the program runs. Options with one dash are Qt's
// (-platform, -style …) and are looked at once the application object has taken its own.
bool ownOptionsValid(int argc, char* argv[]) {
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strncmp(argument, "--", 2) != 0)
            continue;
        if (std::strcmp(argument, "--port") == 0) {
            if (i + 1 >= argc) {
                std::fputs("quorix-spectroscopy: --port needs a value: --port PATH (see --help)\n",
                           stderr);
                return false;
            }
            ++i;
            continue;
        }
        if (std::strcmp(argument, "--simulated") == 0 || std::strncmp(argument, "--port=", 7) == 0)
            continue;
        std::fprintf(stderr, "quorix-spectroscopy: unknown option '%s' (see --help)\n", argument);
        return false;
    }
    return true;
}

// While the application object is made, Qt's messages are held back: when no display can be
// opened, Qt ends the process with several lines and a crash; the user gets one line saying
// what is missing and what works without a display instead.
QtMessageHandler handlerBeforeDisplay = nullptr;
QList<QPair<QtMsgType, QString>>* heldMessages = nullptr;

void holdOrEnd(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtFatalMsg) {
        if (heldMessages)
            heldMessages->append({type, message});
        return;
    }
    const QByteArray display = qgetenv("DISPLAY");
    QString reason;
    if (display.isEmpty() && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        reason = QStringLiteral("DISPLAY is not set");
    else if (heldMessages && !heldMessages->isEmpty())
        reason = heldMessages->first().second.trimmed();
    else
        reason = message.section(QLatin1Char('\n'), 0, 0).trimmed();
    std::fprintf(stderr,
                 "quorix-spectroscopy: no display is available (%s); quorix-spectroscopy-cli "
                 "does the same jobs without one\n",
                 qPrintable(reason));
    std::fflush(stderr);
    std::_Exit(1);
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
    "  -h, --help     show this help and exit\n"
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
    if (hasArgument(argc, argv, "--help") || hasArgument(argc, argv, "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (!ownOptionsValid(argc, argv))
        return 2;

    CrashHandler::install();
    QList<QPair<QtMsgType, QString>> held;
    heldMessages = &held;
    handlerBeforeDisplay = qInstallMessageHandler(holdOrEnd);
    QuorixApplication app(argc, argv); // catches what escapes event handlers
    qInstallMessageHandler(handlerBeforeDisplay);
    heldMessages = nullptr;
    for (const auto& [type, message] : held)
        qt_message_output(type, QMessageLogContext(), message);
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
