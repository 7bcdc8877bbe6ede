/*
 * Tests start-up and error handling inside a real QuorixApplication built in main, so that
 * application's handling of exceptions thrown from slots is active during every test. initTestCase
 * opens a log file in a temporary folder before any test runs, cleanupTestCase closes it, and
 * readLog rereads that file so tests can check what each error path wrote. The exception tests
 * poll every 20 ms for a modal ErrorDialog, copy its texts and click Ok, because that dialog
 * blocks inside the click or exec call that raised it. The background-error tests go through
 * MainWindow::showErrorDialog and the non-modal box it keeps.
 */
#include "shell/Startup.h"
#include "app/AppIdentity.h"
#include "app/LogFile.h"
#include "shell/MainWindow.h"
#include "shell/QuorixApplication.h"
#include "shell/QuorixResources.h"
#include "shell/SetStylesheet.h"
#include "support/StartupDialog.h"
#include "widgets/ErrorDialog.h"
#include "widgets/SplashProgress.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSplashScreen>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <stdexcept>

// Start-up, the handler of unexpected errors and the background error box, in a real
// QuorixApplication.
class StartupTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The unexpected-error dialog quotes the log path in its text, so the log must already be open
    // at logPath before the exception tests compare that text.
    void initTestCase();
    void cleanupTestCase();
    void splashRunsEveryLoadingStage();
    void exceptionInButtonHandlerShowsErrorDialogAndAppCarriesOn();
    void exceptionFromATimerBeneathAModalDialogReachesTheErrorDialog();
    void backgroundErrorsShowOneBoxWithTheLatest();
    void backgroundErrorWithTraceLogsItAndShowsDetails();
    void themesSetPaletteStyleAndSheet();

private:
    // Returns an empty string when the file cannot be opened, so a later contains() check fails
    // instead of crashing.
    QString readLog() const;

    // Held as a member so the folder and the log inside it outlive every test function.
    QTemporaryDir dir;
    QString logPath;
};

void StartupTest::initTestCase() {
    QVERIFY(dir.isValid());
    logPath = dir.filePath(QStringLiteral("Quorix Spectroscopy.log"));
    QVERIFY(LogFile::open(logPath));
    QuorixResources::init();
}

void StartupTest::cleanupTestCase() {
    LogFile::close();
}

QString StartupTest::readLog() const {
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

void StartupTest::splashRunsEveryLoadingStage() {
    SetStylesheet::light(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    auto [splash, progress] = Startup::splashScreen();
    QVERIFY(splash->isVisible());
    // The maximum equals the 17 stages checked below, one step per stage.
    QCOMPARE(progress->maximum(), 17);
    QCOMPARE(progress->value(), 0);
    QCOMPARE(static_cast<int>(Startup::loadingStages().size()), 17);

    int values = 0;
    // valueChanged fires only when the value actually changes, so 17 emissions going from 0 to 17
    // means each stage advanced the bar by exactly one.
    connect(progress, &QProgressBar::valueChanged, this, [&values] { ++values; });
    Startup::runLoadingStages(progress);
    QCOMPARE(progress->value(), 17);
    QCOMPARE(values, 17); // one advance per stage
    QVERIFY(!splash->pixmap().isNull());
    // QUORIX_SCREENSHOTS=<folder> keeps a picture of the splash for a look by eye.
    if (const QString shots = qEnvironmentVariable("QUORIX_SCREENSHOTS"); !shots.isEmpty())
        splash->grab().save(QDir(shots).filePath(QStringLiteral("splash.png")));

    MainWindow window(progress);
    initUIWithoutConnecting(window);
    splash->finish(&window);
    // QTRY polls because the splash may close only after the window has been shown by the event
    // loop.
    QTRY_VERIFY(!splash->isVisible());
    QCOMPARE(window.windowTitle(), QStringLiteral("Quorix Spectroscopy 1.3.1"));
}

void StartupTest::exceptionInButtonHandlerShowsErrorDialogAndAppCarriesOn() {
    QWidget window;
    auto* button = new QPushButton(QStringLiteral("Go"), &window);
    int clicks = 0;
    // Held in a std::function so the test can later swap it for a no-op while the connected lambda
    // stays the same.
    std::function<void()> handler = [] { throw std::runtime_error("boom in handler"); };
    connect(button, &QPushButton::clicked, this, [&] {
        ++clicks;
        handler();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QString title, text, details;
    bool sawDialog = false;
    QTimer poll;
    // The error dialog runs its own event loop inside the click, so only a timer firing within
    // that loop can read the dialog and close it.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<ErrorDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        sawDialog = true;
        title = dialog->windowTitle();
        text = dialog->text();
        details = dialog->detailedText();
        dialog->button(QMessageBox::Ok)->click();
    });
    poll.start(20);

    // Returns only after the polling timer has clicked Ok, which unblocks the modal error dialog.
    QTest::mouseClick(button, Qt::LeftButton);
    poll.stop();

    QVERIFY(sawDialog);
    QCOMPARE(title, QStringLiteral("Quorix Spectroscopy Error"));
    QCOMPARE(text, QStringLiteral("Quorix Spectroscopy has encountered an unexpected error.\n"
                                  "It has been logged in %1")
                       .arg(logPath));
    QVERIFY(details.startsWith(QStringLiteral("Traceback (most recent call last):\n")));
    QVERIFY2(details.endsWith(QStringLiteral("std::runtime_error: boom in handler\n")),
             qPrintable(details));
    // Unexpected errors are logged under the root logger, unlike the gui.MainWindow entries
    // checked in the background-error tests.
    QVERIFY(
        readLog().contains(QStringLiteral(" - root - ERROR - Traceback (most recent call last):")));

    // The window still responds to the next click.
    handler = [] {};
    // With the no-op handler, reaching two clicks shows that the button's connection survived the
    // exception.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 2);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
}

// A timer's slot that throws while a modal dialog runs its own event loop: the error reaches the
// error dialog, the modal dialog stays open and the program goes on.
void StartupTest::exceptionFromATimerBeneathAModalDialogReachesTheErrorDialog() {
    QDialog modal;
    modal.setModal(true);
    QString details;
    bool modalOpenAfterwards = false;
    int ticksAfterwards = 0;
    QTimer poll;
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* dialog = qobject_cast<ErrorDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        details = dialog->detailedText();
        dialog->button(QMessageBox::Ok)->click();
    });
    poll.start(20);
    // Both zero-delay timers are queued in order, so the throw runs before the second one.
    QTimer::singleShot(0, &modal, [] { throw std::runtime_error("boom beneath a dialog"); });
    // The inner timer is queued only when the outer one runs, so the check lands at least one more
    // event-loop pass after the error.
    QTimer::singleShot(0, &modal, [&] {
        // Later timers of the dialog still run after the error.
        QTimer::singleShot(0, &modal, [&] {
            modalOpenAfterwards = modal.isVisible();
            ++ticksAfterwards;
            modal.accept();
        });
    });
    QTimer guard;
    guard.setSingleShot(true);
    // If the dialog never accepts, the guard rejects it after 10 s, so the test fails on the
    // result instead of hanging.
    connect(&guard, &QTimer::timeout, &modal, &QDialog::reject);
    guard.start(10000);
    const int result = modal.exec();
    poll.stop();

    QCOMPARE(result, int(QDialog::Accepted));
    QVERIFY2(details.endsWith(QStringLiteral("std::runtime_error: boom beneath a dialog\n")),
             qPrintable(details));
    QVERIFY(modalOpenAfterwards);
    QCOMPARE(ticksAfterwards, 1);
}

void StartupTest::backgroundErrorsShowOneBoxWithTheLatest() {
    MainWindow window(nullptr);
    window.showErrorDialog(QStringLiteral("SerialError"), QStringLiteral("first"));
    // A QPointer becomes null when its box is destroyed, which lets the test see that the second
    // error replaced the first box.
    QPointer<QMessageBox> first = window.errorBox();
    window.showErrorDialog(QStringLiteral("SerialError"), QStringLiteral("second"));
    QMessageBox* box = window.errorBox();
    QVERIFY(box != nullptr);
    // Polled because the replaced box may only be destroyed once the event loop runs.
    QTRY_VERIFY(first.isNull());
    QVERIFY(box->isVisible());
    QVERIFY(!box->isModal());
    QCOMPARE(box->windowTitle(), QStringLiteral("An Error Has Occurred"));
    QCOMPARE(box->text(), QStringLiteral("SerialError: second"));
    // No trace was passed, so the box has no details.
    QVERIFY(box->detailedText().isEmpty());
    QVERIFY(readLog().contains(QStringLiteral(" - gui.MainWindow - ERROR - SerialError: second")));
}

void StartupTest::backgroundErrorWithTraceLogsItAndShowsDetails() {
    MainWindow window(nullptr);
    const QStringList trace{QStringLiteral("  at Spectrometer::createData\n")};
    // Each trace entry carries its own newline, and the text becomes the header, then the entries,
    // then "Type: message".
    window.showErrorDialog(QStringLiteral("ValueError"), QStringLiteral("bad frame"), trace);
    const QString expected = QStringLiteral("Traceback (most recent call last):\n"
                                            "  at Spectrometer::createData\n"
                                            "ValueError: bad frame\n");
    QCOMPARE(window.errorBox()->detailedText(), expected);
    QVERIFY(readLog().contains(QStringLiteral(" - gui.MainWindow - ERROR - ") + expected));
}

void StartupTest::themesSetPaletteStyleAndSheet() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    SetStylesheet::dark(*app);
    QCOMPARE(QApplication::palette().color(QPalette::Active, QPalette::Window), QColor(53, 53, 53));
    QCOMPARE(QApplication::palette().color(QPalette::Disabled, QPalette::Text),
             QColor(127, 127, 127));
    QVERIFY(app->styleSheet().contains(QStringLiteral("SplashProgress")));

    SetStylesheet::light(*app);
    QCOMPARE(QApplication::palette().color(QPalette::Active, QPalette::Highlight),
             QColor(57, 73, 156));
    QCOMPARE(QApplication::palette().color(QPalette::Disabled, QPalette::Highlight),
             QColor(190, 190, 190));
}

int main(int argc, char* argv[]) {
    // The application object must exist before any widget, and qExec is used instead of QTEST_MAIN
    // so that it is a QuorixApplication.
    QuorixApplication app(argc, argv);
    StartupTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StartupTest.moc"
