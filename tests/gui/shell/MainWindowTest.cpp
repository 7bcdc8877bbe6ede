/*
 * Checks the main window as built from its form: each action's text, shortcut and state, the order
 * of menus, tool bar and status bar, the ranges of the tool-bar boxes and when they commit,
 * theme-dependent icons, key routing, the hidden simulated-source menu and what closing does while
 * work runs. Test cases build their own MainWindow. Where a device is needed, a port factory hands
 * out SimulatedSerial ports, or the simulated-device helper connects one. Helpers in the anonymous
 * namespace read menus, mnemonics and icon ink, and answer modal boxes from a timer. The picture
 * cases run only when QUORIX_SCREENSHOTS names a folder.
 */
#include "shell/MainWindow.h"
#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/TimeSeriesPresenter.h"
#include "serial/COMObject.h"
#include "serial/SimulatedSerial.h"
#include "shell/QuorixResources.h"
#include "support/BlockingTask.h"
#include "support/SimulatedWindow.h"
#include "support/StartupDialog.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SpectrometerPlotView.h"
#include "views/TimeSeriesDock.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/DoubleSpinBox.h"
#include "widgets/RunnerProgress.h"
#include "widgets/VLine.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRunnable>
#include <QSemaphore>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStatusBar>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QWidgetAction>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Answers every modal message box that opens while it lives with one button, and keeps what
// each box said.
class ModalAnswerer : public QObject {
public:
    // A modal box runs its own event loop, so the test cannot answer it after calling close(); the
    // timer keeps firing inside that nested loop, and each poll looks for a box to answer.
    explicit ModalAnswerer(QMessageBox::StandardButton answer)
        : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
        // With a 20 ms interval a box is answered within about 20 ms of showing, and close()
        // returns once it is answered.
        timer_.start(20);
    }

    // One entry per box answered, in the order the boxes came; the tests compare whole lists, so a
    // box that appears twice also fails them.
    QStringList titles;
    QStringList texts;

private:
    void poll() {
        // qobject_cast gives null for any other modal widget, such as a progress dialog, so only
        // message boxes are answered and recorded.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        titles << box->windowTitle();
        texts << box->text();
        // If the box has no button for the answer, reject() still ends it, so a wrong answer fails
        // the comparisons instead of leaving the test waiting on the box.
        if (QAbstractButton* button = box->button(answer_))
            button->click();
        else
            box->reject();
    }

    // The button clicked on every box; it is fixed for the answerer's whole life.
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

// The letter an "&" marks in a menu text, in lower case; empty without one ("&&" is a plain "&").
QString mnemonicOf(const QString& text) {
    // The loop stops one short of the end because an "&" in the last place marks no letter.
    // Example: "S&top Data Acquisition" finds "&" at index 1 and returns "t".
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        // "&&" stands for a literal "&": both characters are skipped, so "A&&B" yields no mnemonic
        // and an empty string.
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        // Lower case, so "&A" and "&a" count as the same letter when menus are checked for
        // clashes.
        return text.at(i + 1).toLower();
    }
    return {};
}

// Shows the window, without a device, as the window keys go to.
bool showActive(MainWindow& window) {
    // Keys from QTest go to the active window; qWaitForWindowActive returns false if the window
    // never becomes active, and the callers fail on that.
    initUIWithoutConnecting(window);
    window.showNormal();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

// The colour of the most opaque pixel of an icon drawn at tool-bar size.
QColor inkOf(const QIcon& icon) {
    // Drawn at 20×20, the icon size the tool bar is checked to use, and converted so that alpha
    // reads the same whatever format the pixmap came in.
    const QImage image =
        icon.pixmap(QSize(20, 20)).toImage().convertToFormat(QImage::Format_ARGB32);
    // Starts fully transparent, so a blank icon yields alpha 0, which the ink check rejects with
    // its alpha above 200.
    QColor best(0, 0, 0, 0);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor colour = image.pixelColor(x, y);
            // Strictly greater, so among equally opaque pixels the first found in row-by-row order
            // is kept.
            if (colour.alpha() > best.alpha())
                best = colour;
        }
    return best;
}

// The names of a menu's entries: actions and sub-menus by object name, separators as "|".
QStringList entriesOf(const QMenu* menu) {
    QStringList names;
    // Separators are tested first since they are actions too; an entry that opens a sub-menu is
    // named by that menu's object name, as simulated_type_menu appears in the Tools list.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            names << QStringLiteral("|");
        else if (action->menu())
            names << action->menu()->objectName();
        else
            names << action->objectName();
    }
    return names;
}

// Actions that must carry an icon drawn in the theme's ink, light and dark; toggle_autosave_action
// and update_on_startup_action are left out and checked to have no icon.
const QStringList ICONED_ACTIONS{
    QStringLiteral("new_action"),
    QStringLiteral("open_action"),
    QStringLiteral("save_action"),
    QStringLiteral("set_autosave_directory_action"),
    QStringLiteral("quit_action"),
    QStringLiteral("connect_to_device_action"),
    QStringLiteral("reset_calibration_action"),
    QStringLiteral("open_command_window_action"),
    QStringLiteral("continuous_data_action"),
    QStringLiteral("single_shot_data_action"),
    QStringLiteral("stop_data_action"),
    QStringLiteral("get_background_action"),
    QStringLiteral("get_reference_action"),
    QStringLiteral("calibrate_action"),
    QStringLiteral("find_peaks_action"),
    QStringLiteral("gaussian_action"),
    QStringLiteral("fluorescent_light_action"),
    QStringLiteral("toggle_dark_mode_action"),
    QStringLiteral("fps_action"),
    QStringLiteral("scroll_to_spectrum_action"),
    QStringLiteral("keep_spectra_action"),
    QStringLiteral("user_manual_action"),
    QStringLiteral("check_for_updates_action"),
    QStringLiteral("license_action"),
    QStringLiteral("about_action"),
};

} // namespace

// The main window: its form, tool bar, status bar, theme icons, the simulated-source menu and
// closing, with a simulated spectrometer where a device is needed.
class MainWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void actionsComeFromTheForm_data();
    void actionsComeFromTheForm();
    void menusListTheirEntriesInOrder_data();
    void menusListTheirEntriesInOrder();
    void toolBarHoldsActionsThenLabelledBoxes();
    void toolBarBoxesHaveTheirRanges();
    void boxesCommitOnlyWhenEditingEnds_data();
    void boxesCommitOnlyWhenEditingEnds();
    void statusBarShowsItsWidgetsInOrder();
    void initialSelectionsRunNoHandler();
    void simulatedSourceMenuNeverShows();
    void simulatedSourceReachesOnlyTheSimulatedDevice_data();
    void simulatedSourceReachesOnlyTheSimulatedDevice();
    void iconsFollowTheTheme();
    void menusHaveDistinctMnemonics();
    void keysTriggerTheirActions_data();
    void keysTriggerTheirActions();
    void menuKeysOpenMenus_data();
    void menuKeysOpenMenus();
    void menuScreenshot();
    void closingAsksWhileATaskRuns_data();
    void closingAsksWhileATaskRuns();
    void aFocusedBoxCommitsNothingWhileTheWindowGoes();
    void screenshot();
};

// QtTest runs this once, before the first case.
void MainWindowTest::initTestCase() {
    QuorixResources::init();
}

void MainWindowTest::actionsComeFromTheForm_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortcut");
    QTest::addColumn<bool>("checkable");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    // Empty: the form sets no tool tip of its own.
    QTest::addColumn<QString>("toolTip");

    // Defaults give an action with no shortcut, not checkable, unchecked, enabled and with no tool
    // tip to compare; a null toolTip becomes the empty string, which the test reads as "not
    // compared".
    const auto row = [](const char* name, const char* text, const char* shortcut = "",
                        bool checkable = false, bool checked = false, bool enabled = true,
                        const char* toolTip = nullptr) {
        // The row's name is the object name, so a failing row names its action. Names and
        // shortcuts are read as Latin-1, texts and tool tips as UTF-8 for the "…" and "→" they
        // hold.
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromUtf8(text)
                            << QString::fromLatin1(shortcut) << checkable << checked << enabled
                            << QString::fromUtf8(toolTip ? toolTip : "");
    };
    row("new_action", "&Restart Session", "Ctrl+N");
    row("open_action", "&Open", "Ctrl+O", false, false, true, "Open (Ctrl+O)");
    row("save_action", "&Save Selected Spectra", "Ctrl+S", false, false, true,
        "Save Selected Spectra (Ctrl+S)");
    row("toggle_autosave_action", "Toggle &Autosave", "", true, false, true,
        "Autosave kept spectra");
    row("set_autosave_directory_action", "Set Autosave &Directory");
    row("quit_action", "&Quit", "Ctrl+Q");
    row("connect_to_device_action", "&Connect", "Ctrl+G", false, false, true, "Connect (Ctrl+G)");
    // Without a device, what needs one is off and says why.
    const char* no_device = "Connect a spectrometer first (System → Connect)";
    // From here the rows that need a device expect the action disabled, with the no-device tool
    // tip.
    row("reset_calibration_action", "&Reset Calibration", "", false, false, false, no_device);
    row("open_command_window_action", "Open Co&mmand Window", "Ctrl+K", false, false, false,
        no_device);
    row("continuous_data_action", "&Continuous Data Acquisition", "F6", false, false, false,
        no_device);
    row("single_shot_data_action", "&Single Shot Data Acquisition", "F5", false, false, false,
        no_device);
    row("stop_data_action", "S&top Data Acquisition", "F8", false, false, false, no_device);
    row("get_background_action", "Get &Background", "Ctrl+B", false, false, false, no_device);
    row("get_reference_action", "Get &Reference", "Ctrl+R", false, false, false, no_device);
    row("calibrate_action", "&Calibrate Using Selected Spectrum", "", false, false, false,
        no_device);
    row("find_peaks_action", "Find &Peak Parameters");
    row("gaussian_action", "Gaussian", "", true, false);
    row("fluorescent_light_action", "Fluorescent Light", "", true, true);
    row("toggle_dark_mode_action", "Toggle &Dark Theme", "", true, false);
    row("fps_action", "Show &Frames Per Second", "", true, true);
    row("scroll_to_spectrum_action", "Scroll to Most Recent Spectrum", "", true, true);
    row("keep_spectra_action", "&Keep All New Spectra", "Ctrl+Shift+K", true, false, true,
        "Keep All New Spectra (Ctrl+Shift+K)");
    row("user_manual_action", "&User Manual");
    row("check_for_updates_action", "&Check For Updates...");
    row("update_on_startup_action", "Check for updates on &startup", "", true, false);
    row("license_action", "&License");
    row("about_action", "&About");
    row("auto_itime_action", "&Auto Integration Time", "F7", false, false, false, no_device);
    row("auto_target_action", "Auto Integration Tar&get…");
    row("series_from_files_action", "Time &Series from Files…");
    row("time_series_action", "&Time Series", "", true, false);
}

void MainWindowTest::actionsComeFromTheForm() {
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QString, shortcut);
    QFETCH(bool, checkable);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(QString, toolTip);

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // findChild searches every descendant by object name; a null result fails with the name
    // printed.
    auto* action = window.findChild<QAction*>(name);
    QVERIFY2(action, qPrintable(name));
    QCOMPARE(action->text(), text);
    // QKeySequence of an empty string is empty, so a row without a shortcut demands that the
    // action has none.
    QCOMPARE(action->shortcut(), QKeySequence(shortcut));
    QCOMPARE(action->isCheckable(), checkable);
    QCOMPARE(action->isChecked(), checked);
    QCOMPARE(action->isEnabled(), enabled);
    // Without an explicit tool tip QAction reports one made from its text, so only rows that give
    // one are compared.
    if (!toolTip.isEmpty())
        QCOMPARE(action->toolTip(), toolTip);
}

void MainWindowTest::menusListTheirEntriesInOrder_data() {
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("entries");

    // Each "|" stands for a separator in that place; entriesOf produces the same tokens.
    QTest::newRow("File") << "file_menu"
                          << "&File"
                          << QStringList{"new_action",
                                         "open_action",
                                         "|",
                                         "save_action",
                                         "toggle_autosave_action",
                                         "set_autosave_directory_action",
                                         "|",
                                         "quit_action"};
    // The System menu is expected to end with a separator.
    QTest::newRow("System") << "system_menu"
                            << "&System" << QStringList{"connect_to_device_action",   "|",
                                                        "reset_calibration_action",   "|",
                                                        "open_command_window_action", "|"};
    QTest::newRow("Experiment") << "acquisition_menu"
                                << "&Experiment"
                                << QStringList{"continuous_data_action",
                                               "single_shot_data_action",
                                               "stop_data_action",
                                               "|",
                                               "auto_itime_action",
                                               "auto_target_action",
                                               "|",
                                               "get_background_action",
                                               "get_reference_action"};
    // The simulated-source sub-menu is listed here even though it never shows;
    // simulatedSourceMenuNeverShows checks that.
    QTest::newRow("Tools") << "tools_menu"
                           << "&Tools"
                           << QStringList{"calibrate_action", "find_peaks_action",
                                          "series_from_files_action", "simulated_type_menu", "|"};
    QTest::newRow("View") << "view_menu"
                          << "&View"
                          << QStringList{"toggle_dark_mode_action", "fps_action",
                                         "scroll_to_spectrum_action", "|", "time_series_action"};
    QTest::newRow("Help") << "menuHelp"
                          << "&Help" << QStringList{"user_manual_action",
                                                    "|",
                                                    "check_for_updates_action",
                                                    "update_on_startup_action",
                                                    "|",
                                                    "license_action",
                                                    "about_action"};
    // The two entries are the members of the window's exclusive action group.
    QTest::newRow("simulated source") << "simulated_type_menu"
                                      << "Select Simulated Device Source"
                                      << QStringList{"gaussian_action", "fluorescent_light_action"};
}

void MainWindowTest::menusListTheirEntriesInOrder() {
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(QStringList, entries);

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    auto* found = window.findChild<QMenu*>(menu);
    QVERIFY2(found, qPrintable(menu));
    QCOMPARE(found->title(), title);
    QCOMPARE(entriesOf(found), entries);

    QStringList bar;
    // Every menu-bar action is read as a menu's title; the bar's order is checked again on every
    // row.
    for (QAction* action : window.menu_bar->actions())
        bar << action->menu()->objectName();
    QCOMPARE(bar, (QStringList{"file_menu", "system_menu", "acquisition_menu", "tools_menu",
                               "view_menu", "menuHelp"}));
}

void MainWindowTest::toolBarHoldsActionsThenLabelledBoxes() {
    MainWindow window(nullptr);
    // The size the window has straight after construction, before it is shown or resized.
    QCOMPARE(window.size(), QSize(954, 596));
    QCOMPARE(window.iconSize(), QSize(20, 20));
    QCOMPARE(window.toolbar->iconSize(), QSize(20, 20));
    // With PreventContextMenu a right click on the bar opens no menu.
    QCOMPARE(window.toolbar->contextMenuPolicy(), Qt::PreventContextMenu);
    QCOMPARE(window.toolBarArea(window.toolbar), Qt::TopToolBarArea);
    // No break before the tool bar, so it shares its row in the top area.
    QVERIFY(!window.toolBarBreak(window.toolbar));

    QStringList entries;
    for (QAction* action : window.toolbar->actions()) {
        // Labels and boxes sit on the bar as QWidgetActions. Labels are recorded as their quoted
        // text, spaces kept, so they cannot be confused with object names; other widgets by object
        // name.
        if (auto* boxed = qobject_cast<QWidgetAction*>(action)) {
            QWidget* widget = boxed->defaultWidget();
            if (auto* label = qobject_cast<QLabel*>(widget))
                entries << QStringLiteral("'%1'").arg(label->text());
            else
                entries << widget->objectName();
        } else {
            entries << (action->isSeparator() ? QStringLiteral("|") : action->objectName());
        }
    }
    QCOMPARE(entries, (QStringList{"open_action",
                                   "save_action",
                                   "connect_to_device_action",
                                   "|",
                                   "continuous_data_action",
                                   "single_shot_data_action",
                                   "stop_data_action",
                                   "|",
                                   "keep_spectra_action",
                                   "|",
                                   "get_background_action",
                                   "get_reference_action",
                                   "|",
                                   "'Integration Time (ms): '",
                                   "itime_spinbox",
                                   "auto_itime_action",
                                   "|",
                                   "' Delay (s): '",
                                   "delay_edit",
                                   "|",
                                   "' Accumulation: '",
                                   "acc_spin",
                                   "|",
                                   "' Averaging: '",
                                   "avg_spin"}));
    // The pin lives on the tool bar only.
    for (QMenu* menu : window.findChildren<QMenu*>())
        QVERIFY(!menu->actions().contains(window.keep_spectra_action));
}

void MainWindowTest::toolBarBoxesHaveTheirRanges() {
    MainWindow window(nullptr);
    // Integration time in ms runs from 0.05 to 10000 with two decimals.
    QCOMPARE(window.itime_spinbox->minimum(), 0.05);
    QCOMPARE(window.itime_spinbox->maximum(), 10000.0);
    QCOMPARE(window.itime_spinbox->decimals(), 2);

    QCOMPARE(window.delay_edit->minimum(), 0.0);
    QCOMPARE(window.delay_edit->maximum(), 100.0);
    QCOMPARE(window.delay_edit->singleStep(), 0.1);
    QCOMPARE(window.delay_edit->decimals(), 1);
    QCOMPARE(window.delay_edit->value(), 0.0);
    // The delay box skips the interval from 0 to 1: one step up from 0.0 lands on 1.0, as the
    // delay row of boxesCommitOnlyWhenEditingEnds expects.
    QCOMPARE(window.delay_edit->ignoredRange(), std::make_pair(0.0, 1.0));

    QCOMPARE(window.acc_spin->minimum(), 1);
    QCOMPARE(window.acc_spin->maximum(), 20);
    QCOMPARE(window.avg_spin->minimum(), 1);
    QCOMPARE(window.avg_spin->maximum(), 99);
    // Each of the four boxes must draw a frame.
    for (QAbstractSpinBox* box : std::initializer_list<QAbstractSpinBox*>{
             window.itime_spinbox, window.delay_edit, window.acc_spin, window.avg_spin})
        QVERIFY(box->hasFrame());
}

void MainWindowTest::boxesCommitOnlyWhenEditingEnds_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("message");

    // One arrow step up from the initial value, then Return. No device is connected: the
    // integration time cannot be set, and the window says so.
    QTest::newRow("integration time") << "itime_spinbox"
                                      << "No device connected";
    // From 0.0 one Up skips past the ignored range to 1.0, so the message reports 1.0 s rather
    // than 0.1 s.
    QTest::newRow("delay jumps the excluded interval") << "delay_edit"
                                                       << "Delay time set to 1.0 s";
    // From the minimum of 1 one Up gives 2, reported as "2.0".
    QTest::newRow("accumulation") << "acc_spin"
                                  << "Accumulation Look Back: 2.0";
    QTest::newRow("averaging") << "avg_spin"
                               << "Averaging Look Back: 2.0";
}

void MainWindowTest::boxesCommitOnlyWhenEditingEnds() {
    QFETCH(QString, box);
    QFETCH(QString, message);

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // QAbstractSpinBox covers both the double boxes and the integer spin boxes.
    auto* spin = window.findChild<QAbstractSpinBox*>(box);
    QVERIFY(spin);
    // The integration-time box is off without a device; reached all the same, it refuses.
    QCOMPARE(spin->isEnabled(), box != QStringLiteral("itime_spinbox"));
    // Enabled by hand so the key reaches the integration-time box and its refusal message can be
    // seen.
    spin->setEnabled(true);
    QSignalSpy messages(window.statusbar, &QStatusBar::messageChanged);

    QTest::keyClick(spin, Qt::Key_Up);
    // The Up key alone shows no message and leaves the processor's look-backs at 1 and the delay
    // at 0.0: stepping commits nothing.
    QCOMPARE(messages.count(), 0);
    QCOMPARE(window.spectrometer->processor->acc_lookback(), 1);
    QCOMPARE(window.spectrometer->processor->avg_lookback(), 1);
    QCOMPARE(window.spectrometer->delay_time, 0.0);

    // Return ends the editing, which commits the value; the status bar then shows the message of
    // that box.
    QTest::keyClick(spin, Qt::Key_Return);
    QCOMPARE(window.statusbar->currentMessage(), message);
}

void MainWindowTest::statusBarShowsItsWidgetsInOrder() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // Positions and visibility are only meaningful once the window is exposed and laid out.
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // Nothing runs yet, so the stop button and progress bar stay hidden.
    QVERIFY(window.stop_progress_button->isHidden());
    QCOMPARE(window.stop_progress_button->toolTip(), QStringLiteral("Stop Progress"));
    QCOMPARE(window.stop_progress_button->iconSize(), QSize(10, 10));
    QVERIFY(!window.stop_progress_button->icon().isNull());
    QVERIFY(window.progressbar->isHidden());
    QCOMPARE(window.progressbar->maximumWidth(), 125);

    // The shown permanent widgets from left to right: a line before each label.
    QList<QWidget*> shown;
    // Direct children only, so widgets inside the labels or lines are not counted; the hidden stop
    // button and progress bar drop out through isVisible.
    for (QWidget* widget :
         window.statusbar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (widget->isVisible() && (qobject_cast<QLabel*>(widget) || qobject_cast<VLine*>(widget)))
            shown << widget;
    // Sorted by x because the order of children need not match their order on screen.
    std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    QStringList order;
    for (QWidget* widget : shown)
        order << (qobject_cast<VLine*>(widget) ? QStringLiteral("|")
                                               : qobject_cast<QLabel*>(widget)->text());
    QCOMPARE(order, (QStringList{"|", "Device status: Idle", "|", "Background selected: False", "|",
                                 "Reference selected: False", "|", "FPS: -"}));
}

void MainWindowTest::initialSelectionsRunNoHandler() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    QCOMPARE(window.trigger_combo->currentText(), QStringLiteral("Internal"));
    QCOMPARE(window.measurement_combo->currentText(), QStringLiteral("Intensity"));
    QCOMPARE(window.trigger_combo->count(), 3);
    QCOMPARE(window.measurement_combo->count(), 5);
    // The trigger handler would have passed "Internal" on; the type handler would have spoken.
    QVERIFY(!window.spectrometer->trigger_mode.get().has_value());
    QVERIFY(window.statusbar->currentMessage().isEmpty());
    // The theme flag holds false, not nothing.
    QCOMPARE(window.is_dark_theme, std::optional<bool>(false));
    QVERIFY(!window.toggle_dark_mode_action->isChecked());

    // Once connected, a change does run its handler.
    window.trigger_combo->setCurrentText(QStringLiteral("Rolling"));
    QCOMPARE(window.spectrometer->trigger_mode.get(), std::optional<QString>("Rolling"));
}

void MainWindowTest::simulatedSourceMenuNeverShows() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // The sub-menu's action is invisible, so its entry never shows although the Tools menu lists
    // it.
    QVERIFY(!window.simulated_type_menu->menuAction()->isVisible());
    window.tools_menu->popup(QPoint(0, 0));
    QVERIFY(QTest::qWaitForWindowExposed(window.tools_menu));
    // An empty geometry in the open Tools menu shows the hidden entry takes no room there.
    QVERIFY(window.tools_menu->actionGeometry(window.simulated_type_menu->menuAction()).isEmpty());
    window.tools_menu->hide();

    // Its two actions stay reachable to code and exclude each other.
    QCOMPARE(window.action_group->actions().size(), 2);
    QVERIFY(window.action_group->isExclusive());
    // Fluorescent Light starts checked; triggering Gaussian in the exclusive group unchecks it.
    window.gaussian_action->trigger();
    QVERIFY(window.gaussian_action->isChecked());
    QVERIFY(!window.fluorescent_light_action->isChecked());
}

void MainWindowTest::simulatedSourceReachesOnlyTheSimulatedDevice_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("source");

    QTest::newRow("simulated device") << "Simulated Device"
                                      << "Gaussian";
    // The port name is matched without regard to case, so "simulated DEVICE" still passes the
    // source on.
    QTest::newRow("any case") << "simulated DEVICE"
                              << "Gaussian";
    // The factory hands out a SimulatedSerial even for a serial-port name; its source stays
    // Fluorescent Light because the Gaussian choice is not passed to a port so named.
    QTest::newRow("serial port") << "/dev/ttyACM0"
                                 << "Fluorescent Light";
}

void MainWindowTest::simulatedSourceReachesOnlyTheSimulatedDevice() {
    QFETCH(QString, port);
    QFETCH(QString, source);

    MainWindow window(nullptr);
    SimulatedSerial* device = nullptr;
    // The sleeper given returns at once.
    window.spectrometer->setSleeper([](double) {});
    // The factory keeps a raw pointer to the port it builds so the test can read its state;
    // ownership passes to the returned unique_ptr.
    window.spectrometer->setPortFactory([&device](const QString& name) {
        auto simulated = std::make_unique<SimulatedSerial>(name, 7u);
        device = simulated.get();
        return std::unique_ptr<SerialPort>(std::move(simulated));
    });
    initUIWithoutConnecting(window);
    // Selecting the port runs the factory; the check after it proves a port was built.
    window.spectrometer->selectCOM(COMObject(port, QStringLiteral("Quorix Spectrometer")));
    QVERIFY(device);

    window.gaussian_action->trigger();
    QCOMPARE(device->state().plot_type, source);
    window.fluorescent_light_action->trigger();
    QCOMPARE(device->state().plot_type, QStringLiteral("Fluorescent Light"));
}

void MainWindowTest::iconsFollowTheTheme() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);

    // For each iconed action the most opaque pixel must be close to opaque, and near white (grey
    // above 230) in the dark theme or near black (grey below 25) in the light one.
    const auto checkInk = [&window](bool dark) {
        for (const QString& name : ICONED_ACTIONS) {
            auto* action = window.findChild<QAction*>(name);
            QVERIFY2(action && !action->icon().isNull(), qPrintable(name));
            const QColor ink = inkOf(action->icon());
            QVERIFY2(ink.alpha() > 200, qPrintable(name));
            QVERIFY2(dark ? qGray(ink.rgb()) > 230 : qGray(ink.rgb()) < 25,
                     qPrintable(QStringLiteral("%1 drawn in %2").arg(name, ink.name())));
        }
        // The stop-progress button's icon follows the theme as the actions' icons do.
        const QColor stop = inkOf(window.stop_progress_button->icon());
        QVERIFY(dark ? qGray(stop.rgb()) > 230 : qGray(stop.rgb()) < 25);
    };

    checkInk(false);
    QVERIFY(window.toggle_autosave_action->icon().isNull());
    QVERIFY(window.update_on_startup_action->icon().isNull());

    // Triggering the checkable action flips the theme; a second trigger brings the light theme
    // back, and the icons must follow both ways.
    window.toggle_dark_mode_action->trigger();
    QCOMPARE(window.is_dark_theme, std::optional<bool>(true));
    checkInk(true);
    QVERIFY(window.toggle_autosave_action->icon().isNull());

    window.toggle_dark_mode_action->trigger();
    QCOMPARE(window.is_dark_theme, std::optional<bool>(false));
    checkInk(false);
}

void MainWindowTest::menusHaveDistinctMnemonics() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);

    // Each title of the bar has its own letter; within a menu, no two entries share one.
    const auto distinct = [](const QList<QAction*>& actions, bool every) {
        QStringList letters;
        for (QAction* action : actions) {
            // Hidden entries are skipped, so the invisible simulated-source sub-menu takes no
            // letter.
            if (action->isSeparator() || !action->isVisible())
                continue;
            const QString letter = mnemonicOf(action->text());
            if (letter.isEmpty()) {
                if (!every)
                    continue;
                // The warning names the text at fault, since the check itself only reports false.
                qWarning() << "no mnemonic:" << action->text();
                return false;
            }
            if (letters.contains(letter)) {
                qWarning() << "mnemonic used twice:" << action->text();
                return false;
            }
            letters << letter;
        }
        return true;
    };
    QVERIFY(distinct(window.menu_bar->actions(), true));
    for (QAction* title : window.menu_bar->actions())
        QVERIFY2(distinct(title->menu()->actions(), false), qPrintable(title->text()));
}

void MainWindowTest::keysTriggerTheirActions_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");

    const auto row = [](const char* name, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::newRow(name) << QString::fromLatin1(name) << int(key) << int(modifiers);
    };
    row("continuous_data_action", Qt::Key_F6);
    row("single_shot_data_action", Qt::Key_F5);
    row("stop_data_action", Qt::Key_F8);
    row("auto_itime_action", Qt::Key_F7);
    row("get_background_action", Qt::Key_B, Qt::ControlModifier);
    row("get_reference_action", Qt::Key_R, Qt::ControlModifier);
    // Ctrl+Shift+K and Ctrl+K differ only by Shift; each row checks that its key reaches its own
    // action and not the other.
    row("keep_spectra_action", Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier);
    row("open_command_window_action", Qt::Key_K, Qt::ControlModifier);
}

void MainWindowTest::keysTriggerTheirActions() {
    QFETCH(QString, name);
    QFETCH(int, key);
    QFETCH(int, modifiers);

    MainWindow window(nullptr);
    QVERIFY(showActive(window));

    // Only the key's way to the action is under test: what the actions do is not run.
    QList<QAction*> all = window.findChildren<QAction*>();
    // Disconnecting triggered and toggled keeps the actions' work from running. Enabling every
    // action matters because a disabled action takes no shortcut, and those needing a device start
    // disabled here.
    for (QAction* action : all) {
        disconnect(action, &QAction::triggered, nullptr, nullptr);
        disconnect(action, &QAction::toggled, nullptr, nullptr);
        action->setEnabled(true);
    }
    QSignalSpy fired(window.findChild<QAction*>(name), &QAction::triggered);
    // A spy on every other action, allocated on the heap and deleted at the end with qDeleteAll.
    QList<QSignalSpy*> others;
    for (QAction* action : all)
        if (action->objectName() != name)
            others << new QSignalSpy(action, &QAction::triggered);

    // The key goes to the active window, where Qt resolves it to the action whose shortcut
    // matches.
    QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(fired.count(), 1);
    // No other action answers the same key.
    for (QSignalSpy* other : others)
        QCOMPARE(other->count(), 0);
    qDeleteAll(others);
}

void MainWindowTest::menuKeysOpenMenus_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("menu");

    // F10 is expected to open the first menu of the bar; the Alt rows follow the title mnemonics
    // "&File", "&Experiment" and "&Help".
    QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << "file_menu";
    QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << "file_menu";
    QTest::newRow("Alt+E") << int(Qt::Key_E) << int(Qt::AltModifier) << "acquisition_menu";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << int(Qt::AltModifier) << "menuHelp";
}

void MainWindowTest::menuKeysOpenMenus() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, menu);

    MainWindow window(nullptr);
    QVERIFY(showActive(window));
    auto* opened = window.findChild<QMenu*>(menu);

    QTest::keyClick(&window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The menu opens through the event loop, so the check retries for up to 2 s.
    QTRY_VERIFY_WITH_TIMEOUT(opened->isVisible(), 2000);
    // Closed so no popup is left open for the next row.
    opened->close();
}

void MainWindowTest::menuScreenshot() {
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    window.showNormal();
    window.resize(1000, 600);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const bool dark : {false, true}) {
        // Triggered only when the theme differs, so each picture is taken in the theme its file
        // name says.
        if (dark != window.toggle_dark_mode_action->isChecked())
            window.toggle_dark_mode_action->trigger();
        window.acquisition_menu->popup(window.mapToGlobal(QPoint(0, 0)));
        QVERIFY(QTest::qWaitForWindowExposed(window.acquisition_menu));
        // Events are processed so the menu has painted before it is grabbed.
        QCoreApplication::processEvents();
        const QImage image = window.acquisition_menu->grab().toImage();
        window.acquisition_menu->close();
        QVERIFY(image.save(QDir(folder).filePath(dark ? QStringLiteral("menu-dark.png")
                                                      : QStringLiteral("menu-light.png"))));
    }
    // The loop ends in the dark theme; one trigger restores the light one.
    window.toggle_dark_mode_action->trigger();
}

void MainWindowTest::closingAsksWhileATaskRuns_data() {
    QTest::addColumn<QString>("situation"); // "idle", "task" or "between spectra"
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("closes");

    // Idle, no box appears, so the No answer is never used.
    QTest::newRow("idle closes without asking") << "idle" << int(QMessageBox::No) << false << true;
    QTest::newRow("task running, No keeps the window")
        << "task" << int(QMessageBox::No) << true << false;
    QTest::newRow("task running, Yes closes") << "task" << int(QMessageBox::Yes) << true << true;
    // A continuous run waiting out its delay has no task in the pool, yet it is running.
    QTest::newRow("continuous run between spectra, No keeps the window")
        << "between spectra" << int(QMessageBox::No) << true << false;
}

void MainWindowTest::closingAsksWhileATaskRuns() {
    QFETCH(QString, situation);
    QFETCH(int, answer);
    QFETCH(bool, asks);
    QFETCH(bool, closes);

    MainWindow window(nullptr);
    window.spectrometer->setSleeper([](double) {});
    window.spectrometer->setPortFactory([](const QString& name) {
        return std::unique_ptr<SerialPort>(std::make_unique<SimulatedSerial>(name, 7u));
    });
    initUIWithoutConnecting(window);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Both timers are started so that the end can check that closing stops them exactly when the
    // window goes.
    window.connection_timer()->start(2000);
    window.main_window_presenter->reconnection_timer->start();

    QSemaphore started;
    QSemaphore release;
    // The case goes on only once started can be taken, within 5 s; release is given after close()
    // returns so the task can end before waitForDone.
    if (situation == QLatin1String("task")) {
        window.threadpool()->start(new BlockingTask(started, release));
        QVERIFY(started.tryAcquire(1, 5000));
    } else if (situation == QLatin1String("between spectra")) {
        window.spectrometer->selectCOM(
            COMObject(QStringLiteral("Simulated Device"), QStringLiteral("Simulated Device")));
        // A 100 s delay keeps the run waiting between spectra long after the first one arrives.
        window.delay_edit->setValue(100);
        QSignalSpy spectra(window.spectrometer, &Spectrometer::update_ws_signal);
        window.continuous_data_action->trigger();
        QVERIFY(spectra.wait(15000));
        // An empty pool while the run goes on shows the question cannot rest on pool activity
        // alone.
        QTRY_COMPARE(window.threadpool()->activeThreadCount(), 0);
    }
    // The answer travels through the data table as an int and is cast back to a button here.
    ModalAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
    // The box is answered from the answerer's timer inside its own loop, so close() returns only
    // after the question is settled.
    window.close();
    release.release();

    if (asks) {
        QCOMPARE(answerer.titles, QStringList{"Quit"});
        QCOMPARE(answerer.texts,
                 QStringList{"Measurement is still running, are you sure you want to quit?"});
    } else {
        QVERIFY(answerer.titles.isEmpty());
    }
    QCOMPARE(window.isVisible(), !closes);
    // The connection and reconnection timers stay active exactly when the window stays open.
    QCOMPARE(window.connection_timer()->isActive(), !closes);
    QCOMPARE(window.main_window_presenter->reconnection_timer->isActive(), !closes);
    // No pool task is left running past the window.
    window.threadpool()->waitForDone();
}

// Taking the window down takes the focus from the box that has it; its value must not be
// committed then, through a presenter whose spectrometer is already gone.
void MainWindowTest::aFocusedBoxCommitsNothingWhileTheWindowGoes() {
    // On the heap so the window can be deleted mid-test while the box holds focus.
    auto* window = new MainWindow(nullptr);
    // With the simulated device connected the integration-time box is enabled and can take focus.
    initWithSimulatedDevice(*window, true);
    window->show();
    QApplication::setActiveWindow(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QDoubleSpinBox* box = window->itime_spinbox;
    QVERIFY(box->isEnabled());
    box->setFocus();
    QTRY_VERIFY(box->hasFocus());
    auto* edit = box->findChild<QLineEdit*>();
    QVERIFY(edit);
    edit->selectAll();
    // "123" replaces the selected text but is never committed with Return.
    QTest::keyClicks(edit, QStringLiteral("123"));
    // The spy starts after the typing, so it counts only the editingFinished that comes while the
    // window is deleted.
    QSignalSpy finished(box, &QAbstractSpinBox::editingFinished);
    delete window;
    // The box lost its focus as the window went (and the test is still running).
    QVERIFY(finished.count() >= 1);
}

void MainWindowTest::screenshot() {
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    // The desktop's font size is fixed when the application starts: the pictures with a 120 dpi
    // font come from a second run of this suite.
    const bool larger_font = qEnvironmentVariableIntValue("QT_FONT_DPI") == 120;
    // The first run starts this executable again with QT_FONT_DPI set to 120 and only this
    // function named; that child sees the larger font and starts no further child.
    if (!larger_font) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_FONT_DPI"), QStringLiteral("120"));
        child.setProcessEnvironment(environment);
        // Merged channels let the failure message show everything the child printed.
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("screenshot")});
        QVERIFY(child.waitForStarted(10000));
        // The child takes its own pictures and may run up to four minutes.
        QVERIFY(child.waitForFinished(240000));
        QVERIFY2(child.exitCode() == 0, child.readAll().constData());
    }

    // The simulated lamp followed through a short run, then measured once, with the colour band,
    // peaks, a fitted y range and the Time Series panel open.
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, true);
    QVERIFY(window.spectrometer->hasOpenPort());
    // Opened as on the smallest screen; a larger window gives the plot the room it gains.
    window.showNormal();
    window.resize(1366, 768);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Retried because the new size can reach the window only after further events.
    QTRY_COMPARE(window.size(), QSize(1366, 768));
    window.time_series_dock->show();
    PlotDisplayPropertiesView* display = window.plot_view()->plot_properties_view;
    display->autorange_checkbox->setChecked(true);
    display->show_spectrum_checkbox->setChecked(true);
    display->find_peaks_checkbox->setChecked(true);
    TimeSeriesPresenter* series = window.time_series_dock->presenter;
    QVERIFY(series->setBands(
        {TimeSeriesPresenter::Band{SeriesBand::window(546.0, 3.0, false), Rgb{220, 60, 60}, true,
                                   0},
         TimeSeriesPresenter::Band{SeriesBand::peak(546.0, 8.0), Rgb{40, 140, 220}, true, 1}}));
    QSignalSpy measured(window.spectrometer, &Spectrometer::update_ws_signal);
    window.continuous_data_action->trigger();
    // At least 30 spectra are drawn before the run is stopped, so the time-series panel has points
    // to show.
    QTRY_VERIFY_WITH_TIMEOUT(measured.count() >= 30, 30000);
    window.stop_data_action->trigger();
    // Single shot is triggered only once its action is enabled again, and the picture waits for
    // the same after it.
    QTRY_VERIFY_WITH_TIMEOUT(window.single_shot_data_action->isEnabled(), 15000);
    window.single_shot_data_action->trigger();
    QVERIFY(measured.wait(15000));
    QTRY_VERIFY_WITH_TIMEOUT(window.single_shot_data_action->isEnabled(), 15000);
    series->redraw();

    const QString font_part = larger_font ? QStringLiteral("-120dpi") : QString();
    // With the larger font the settings under the plot need more than 1280 px.
    QList<QSize> sizes{QSize(1366, 768), QSize(1600, 1000)};
    // Inserted at index 1, so the sizes run 1366×768, 1280×800, then 1600×1000.
    if (!larger_font)
        sizes.insert(1, QSize(1280, 800));
    for (const QSize& size : sizes) {
        window.resize(size);
        QTRY_COMPARE(window.size(), size);
        // The panel as it opens in a window of this size.
        window.time_series_dock->hide();
        window.time_series_dock->show();
        // A short wait lets the reopened panel settle before the pictures.
        QTest::qWait(100);
        for (const bool dark : {false, true}) {
            if (dark != window.toggle_dark_mode_action->isChecked())
                window.toggle_dark_mode_action->trigger();
            // Drawing waits for the event loop.
            QCoreApplication::processEvents();
            // RGB888 drops the alpha channel from the saved picture.
            const QImage image = window.grab().toImage().convertToFormat(QImage::Format_RGB888);
            QVERIFY(!image.isNull());
            // For example the dark picture at 1366×768 with the larger font is
            // "window-1366x768-dark-120dpi.png".
            const QString name = QStringLiteral("window-%1x%2%3%4.png")
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(dark ? QStringLiteral("-dark") : QString(), font_part);
            QVERIFY(image.save(QDir(folder).filePath(name)));
        }
    }
    // The last picture is dark; one trigger leaves the light theme on.
    window.toggle_dark_mode_action->trigger();
}

// QTEST_MAIN creates the application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(MainWindowTest)

#include "MainWindowTest.moc"
