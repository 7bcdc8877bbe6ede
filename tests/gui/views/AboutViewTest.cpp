/*
 * Tests the About and licence windows that the main window's presenter opens, by building a
 * MainWindow and reaching the views through the presenter's about and license_view pointers. Some
 * tests take the menu route: initUIWithoutConnecting, then triggering about_action or
 * license_action. Others call showAbout, showLicense and toggleTheme on the presenter directly.
 * The application's theme and any live AboutView or LicenseView outlast a single test. cleanup
 * deletes those views and restores the light theme after each test, so no row inherits a window or
 * a dark palette. The screenshot test runs only when its environment variable names a folder.
 */
#include "views/AboutView.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "shell/SetStylesheet.h"
#include "support/StartupDialog.h"
#include "views/LicenseView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QSvgWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Resource paths that logoPath is compared against: the white logo goes with the dark theme and
// the blue logo with the light one.
const QString BLUE_LOGO = QStringLiteral(":/quorix-logo-blue-svg");
const QString WHITE_LOGO = QStringLiteral(":/quorix-logo-white-svg");

// The licence file at the root of the source tree.
QString repositoryLicense() {
    // The licence file is looked for two folders above the fixtures folder. If it cannot be opened
    // the result is an empty string, and the licence test then fails with "LICENSE.txt not found".
    const QString fixtures = qEnvironmentVariable("QUORIX_FIXTURES");
    QFile file(QDir(fixtures).filePath(QStringLiteral("../../LICENSE.txt")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Looks through every widget the application holds and keeps those that cast to View. This is how
// cleanup finds leftover windows and how the reopening test counts them.
template <typename View> QList<View*> openWindows() {
    QList<View*> found;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* view = qobject_cast<View*>(widget))
            found << view;
    return found;
}

// The cast relies on QTEST_MAIN having made a QApplication, as a widget test does.
void applyTheme(bool dark) {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (dark)
        SetStylesheet::dark(*app);
    else
        SetStylesheet::light(*app);
}

} // namespace

// The About and licence windows opened from the Help menu: their texts, the logo that follows
// the theme, the licence text compiled into the program, and one window of each kind at a time.
class AboutViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void aboutShowsNameVersionAndTexts();
    void logoFollowsTheTheme_data();
    void logoFollowsTheTheme();
    void licenseShowsTheFileExactlyFromAnyFolder();
    void everyNamedLibraryHasANotice_data();
    void everyNamedLibraryHasANotice();
    void reopeningReplacesTheWindow_data();
    void reopeningReplacesTheWindow();
    void closeButtonsClose_data();
    void closeButtonsClose();
    void aboutOpensOverTheWindowAndEscapeCloses();
    void screenshot();
};

// Registers the compiled-in resources once, before any test, so the ":/" logo paths and the sheet
// resolve.
void AboutViewTest::initTestCase() {
    QuorixResources::init();
}

// Runs after every test function. The count in reopeningReplacesTheWindow must start from no
// views. The theme tests and screenshot leave the dark theme on, so the light theme is restored
// here.
void AboutViewTest::cleanup() {
    qDeleteAll(openWindows<AboutView>());
    qDeleteAll(openWindows<LicenseView>());
    applyTheme(false);
}

void AboutViewTest::aboutShowsNameVersionAndTexts() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    // Goes through the Help menu's action rather than the presenter, so the action's link to the
    // About window is under test too.
    window.about_action->trigger();
    QVERIFY(presenter.about);
    AboutView* about = presenter.about;

    QVERIFY(about->isVisible());
    QVERIFY(about->isWindow());
    QCOMPARE(about->windowModality(), Qt::NonModal);
    QCOMPARE(about->windowTitle(), QStringLiteral("About"));
    QCOMPARE(about->title_label()->text(), QStringLiteral("Spectroscopy v1.3.1"));
    // Compared as int because QFont::weight returns an int in Qt 5.
    QCOMPARE(about->title_label()->font().weight(), int(QFont::DemiBold));
    QCOMPARE(about->title_label()->styleSheet(), QStringLiteral("font-size: 18pt;"));
    QCOMPARE(about->description_label()->text(),
             QStringLiteral("Application for performing spectroscopy measurements using the "
                            "Quorix Spectrometer."));
    for (QLabel* label :
         {about->description_label(), about->attribution_label(), about->rights_label()}) {
        QVERIFY(label->wordWrap());
        QVERIFY(!label->text().isEmpty());
    }
    QVERIFY(about->attribution_label()->text().endsWith(
        QStringLiteral("set out in the software licence.")));
    QCOMPARE(about->license_button()->text(), QStringLiteral("License"));
    QCOMPARE(about->close_button()->text(), QStringLiteral("Close"));

    // The logo spans the rows of the texts beside it; the buttons sit below the texts.
    auto* grid = qobject_cast<QGridLayout*>(about->layout());
    QVERIFY(grid);
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(about->logo()), &row, &column, &rowSpan, &columnSpan);
    // The logo sits at row 0, column 0 and spans four rows: the title plus the three wrapped
    // labels checked above. Its column span is not compared.
    QCOMPARE(QList<int>({row, column, rowSpan}), QList<int>({0, 0, 4}));
    // The License button must be under the rights text and to the left of Close.
    QVERIFY(about->license_button()->geometry().top() > about->rights_label()->geometry().bottom());
    QVERIFY(about->license_button()->geometry().right() < about->close_button()->geometry().left());
    QVERIFY(about->logo()->width() >= 300);
}

void AboutViewTest::logoFollowsTheTheme_data() {
    QTest::addColumn<bool>("startDark");
    QTest::newRow("opened light") << false;
    QTest::newRow("opened dark") << true;
}

void AboutViewTest::logoFollowsTheTheme() {
    QFETCH(bool, startDark);

    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    // The theme is set before the window exists, so the view picks its first logo from the current
    // theme.
    presenter.toggleTheme(startDark);
    presenter.showAbout(QStringLiteral("1.3.1"));
    AboutView* about = presenter.about;
    QVERIFY(about);
    QCOMPARE(about->logoPath(), startDark ? WHITE_LOGO : BLUE_LOGO);
    QVERIFY(about->logo()->renderer()->isValid());
    QCOMPARE(about->logo()->renderer()->aspectRatioMode(), Qt::KeepAspectRatio);
    const QString title = about->title_label()->text();
    const QString attribution = about->attribution_label()->text();

    // Switching with the window open must swap the logo in place. The captured title and
    // attribution show that the texts are not rebuilt or changed.
    presenter.toggleTheme(!startDark);
    QCOMPARE(about->logoPath(), startDark ? BLUE_LOGO : WHITE_LOGO);
    QVERIFY(about->logo()->renderer()->isValid());
    QCOMPARE(about->logo()->renderer()->aspectRatioMode(), Qt::KeepAspectRatio);
    QCOMPARE(about->title_label()->text(), title);
    QCOMPARE(about->attribution_label()->text(), attribution);

    // Switching back proves the swap works in both directions, not just once.
    presenter.toggleTheme(startDark);
    QCOMPARE(about->logoPath(), startDark ? WHITE_LOGO : BLUE_LOGO);
}

void AboutViewTest::licenseShowsTheFileExactlyFromAnyFolder() {
    const QString expected = repositoryLicense();
    QVERIFY2(expected.contains(QStringLiteral("MIT License")), "LICENSE.txt not found");
    QVERIFY(expected.contains(QLatin1Char('\n')));

    // Started from a folder with no licence file in it.
    QTemporaryDir elsewhere;
    QVERIFY(elsewhere.isValid());
    const QString previous = QDir::currentPath();
    // From a temporary folder as the current folder, a licence read through a relative path would
    // come out empty. Only the compiled-in text can match.
    QVERIFY(QDir::setCurrent(elsewhere.path()));

    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.showAbout(QStringLiteral("1.3.1"));
    QTest::mouseClick(presenter.about->license_button(), Qt::LeftButton);
    // Restored before any check, because a failing QVERIFY returns at once and would leave the
    // current folder inside a directory QTemporaryDir deletes.
    QDir::setCurrent(previous);

    LicenseView* license = presenter.license_view;
    QVERIFY(license);
    QVERIFY(license->isVisible());
    QCOMPARE(license->windowModality(), Qt::NonModal);
    QCOMPARE(license->windowTitle(), QStringLiteral("Quorix Spectroscopy License"));
    // The licence window has a fixed 550 by 600 size.
    QCOMPARE(license->size(), QSize(550, 600));
    QVERIFY(license->text_box()->isReadOnly());
    QCOMPARE(license->text_box()->toPlainText(), expected);
    QCOMPARE(license->close_button()->text(), QStringLiteral("Close"));
    QVERIFY(license->close_button()->geometry().top() > license->text_box()->geometry().bottom());
}

void AboutViewTest::everyNamedLibraryHasANotice_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<QString>("licence");

    QTest::newRow("Qt") << QStringLiteral("Qt 5") << QStringLiteral("LGPL-3.0");
    QTest::newRow("Qwt") << QStringLiteral("Qwt") << QStringLiteral("Qwt License");
    QTest::newRow("Eigen") << QStringLiteral("Eigen") << QStringLiteral("MPL-2.0");
    QTest::newRow("Material Design Icons")
        << QStringLiteral("Material Design Icons") << QStringLiteral("Apache License");
    QTest::newRow("Font Awesome") << QStringLiteral("Font Awesome")
                                  << QStringLiteral("SIL Open Font License");
    QTest::newRow("Phosphor") << QStringLiteral("Phosphor Icons") << QStringLiteral("MIT License");
    QTest::newRow("Elusive Icons")
        << QStringLiteral("Elusive Icons") << QStringLiteral("SIL Open Font License");
}

void AboutViewTest::everyNamedLibraryHasANotice() {
    QFETCH(QString, library);
    QFETCH(QString, licence);

    AboutView about(QStringLiteral("1.3.1"));
    QVERIFY(about.attribution_label()->text().contains(library));
    const QString text = LicenseView::licenseText();
    // The library's notice: its heading, underlined, and the paragraph below it.
    const QRegularExpression heading(
        QStringLiteral("\n%1[^\n]*\n-+\n").arg(QRegularExpression::escape(library)));
    const QRegularExpressionMatch match = heading.match(text);
    QVERIFY2(match.hasMatch(), qPrintable(library));
    // The notice runs from the underline to the next blank line. If there is no blank line,
    // indexOf gives -1, and mid with a negative length takes the rest of the text. For the "Qt"
    // row, that paragraph must mention "LGPL-3.0".
    const int end = text.indexOf(QStringLiteral("\n\n"), match.capturedEnd());
    QVERIFY(text.mid(match.capturedEnd(), end - match.capturedEnd()).contains(licence));
}

void AboutViewTest::reopeningReplacesTheWindow_data() {
    QTest::addColumn<bool>("license");
    QTest::newRow("About") << false;
    QTest::newRow("licence") << true;
}

void AboutViewTest::reopeningReplacesTheWindow() {
    QFETCH(bool, license);

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    QAction* action = license ? window.license_action : window.about_action;
    // Reads the presenter's pointer at each call, because opening again replaces the view it
    // points to.
    const auto current = [&]() -> QWidget* {
        return license ? static_cast<QWidget*>(presenter.license_view)
                       : static_cast<QWidget*>(presenter.about);
    };
    action->trigger();
    // The QPointer turns null once the first window is destroyed, which is what the later wait
    // detects.
    QPointer<QWidget> first = current();
    QVERIFY(first);
    action->trigger();
    QVERIFY(current() && current() != first);
    // QTRY_VERIFY spins the event loop, so a deletion deferred to it is also seen.
    QTRY_VERIFY(!first);
    // Exactly one window of the kind is still alive after the second open.
    QCOMPARE(license ? openWindows<LicenseView>().size() : openWindows<AboutView>().size(), 1);
}

void AboutViewTest::closeButtonsClose_data() {
    QTest::addColumn<bool>("license");
    QTest::newRow("About") << false;
    QTest::newRow("licence") << true;
}

void AboutViewTest::closeButtonsClose() {
    QFETCH(bool, license);

    MainWindow window(nullptr);
    // Both windows are opened directly on the presenter, with no menu wiring, so closing one can
    // be checked against the other.
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.showAbout(QStringLiteral("1.3.1"));
    presenter.showLicense();
    QPointer<AboutView> about = presenter.about;
    QPointer<LicenseView> licenseView = presenter.license_view;

    // Each Close button must close only its own window. The other stays open and visible.
    QTest::mouseClick(license ? licenseView->close_button() : about->close_button(),
                      Qt::LeftButton);
    if (license) {
        QTRY_VERIFY(!licenseView);
        QVERIFY(about && about->isVisible());
    } else {
        QTRY_VERIFY(!about);
        QVERIFY(licenseView && licenseView->isVisible());
    }
}

void AboutViewTest::aboutOpensOverTheWindowAndEscapeCloses() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // Away from the middle of the screen, where a window placed anywhere would also land.
    window.showNormal();
    window.setGeometry(40, 60, 1000, 700);
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.about_action->trigger();
    QPointer<AboutView> about = window.main_window_presenter->about.data();
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    // The About window is parented to the main window.
    QCOMPARE(about->parentWidget(), &window);
    // Centres within two pixels in total: an offset of (1, 1) passes, while (2, 1) fails.
    const QPoint offset = about->frameGeometry().center() - window.frameGeometry().center();
    QVERIFY2(offset.manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1, %2").arg(offset.x()).arg(offset.y())));

    // The About window is made active so that the Escape key press reaches it rather than the main
    // window.
    QApplication::setActiveWindow(about);
    QVERIFY(QTest::qWaitForWindowActive(about));
    QTest::keyClick(about, Qt::Key_Escape);
    QTRY_VERIFY(!about);
    // Escape must close only the About window; the main window stays shown.
    QVERIFY(window.isVisible());
}

void AboutViewTest::screenshot() {
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    // Skipped unless the variable names a folder, so ordinary runs write no files.
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    presenter.toggleTheme(false);
    presenter.showAbout(QStringLiteral("1.3.1"));
    AboutView* about = presenter.about;
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QVERIFY(about->grab().save(QDir(folder).filePath(QStringLiteral("about-light.png"))));
    // The same About window is grabbed again after the theme switch, picturing the swapped logo
    // without reopening.
    presenter.toggleTheme(true);
    QVERIFY(about->grab().save(QDir(folder).filePath(QStringLiteral("about-dark.png"))));
    presenter.showLicense();
    QVERIFY(QTest::qWaitForWindowExposed(presenter.license_view));
    // The text is longer than the box, which scrolls once it is laid out.
    QTRY_VERIFY(presenter.license_view->text_box()->verticalScrollBar()->maximum() > 0);
    QVERIFY(presenter.license_view->grab().save(
        QDir(folder).filePath(QStringLiteral("about-license-dark.png"))));
    // Switching back to light with the licence window still open gives the light picture of the
    // same window.
    presenter.toggleTheme(false);
    QVERIFY(presenter.license_view->grab().save(
        QDir(folder).filePath(QStringLiteral("about-license-light.png"))));
}

QTEST_MAIN(AboutViewTest)

#include "AboutViewTest.moc"
