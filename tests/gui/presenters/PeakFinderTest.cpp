/*
 * Exercises the peak finder window of the main window. Window builds a main window with no device,
 * gives its spectrometer 64 wavelengths, opens the peak finder through its action and reads the
 * conditions from the plot presenter's peak_properties under short keys. stored and store read and
 * write the "Peak Finder" settings group under display names, in the same order of height,
 * threshold, prominence and width. init clears that group and "Plot Properties" before every test,
 * so each test starts from the first-start defaults 0, 0, 10000 and 0. Each test sets texts,
 * presses Return, Close or Reset, and then compares texts, conditions and stored settings.
 */
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/PeakFinderPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/StartupDialog.h"
#include "views/PeakFinderView.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"

#include "widgets/SpectrumListView.h"
#include <QAction>
#include <QCheckBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardItemModel>
#include <QtTest>

namespace {

// Number of wavelengths the constructor appends (400 to 463) and number of values twoPeaks sends,
// one for each wavelength.
constexpr int PIXELS = 64;
const QString GROUP = QStringLiteral("Peak Finder");
// KEYS and SETTINGS share one index with view->edits: index 0 is height and 3 is width, and each
// edit's objectName is its key plus "_edit".
const QStringList KEYS{"height", "threshold", "prominence", "width"};
const QStringList SETTINGS{"Min Height", "Min Threshold", "Min Prominence", "Min Width"};

// The main window as it comes up without a device, and its peak finder window.
struct Window {
    // window is a member, so it is fully built before this body calls initUIWithoutConnecting on
    // it.
    Window() {
        initUIWithoutConnecting(window);
        for (int i = 0; i < PIXELS; ++i)
            window.spectrometer->wavelengths << 400.0 + i;
    }

    // findChild returns null if the action made no view; openingAgainReplacesTheWindow checks that
    // only one such child exists.
    PeakFinderView* open() {
        window.find_peaks_action->trigger();
        return window.findChild<PeakFinderView*>();
    }
    SpectrometerPlotPresenter* plot() const { return window.plot_view()->presenter; }
    // A key missing from peak_properties reads as -1, so it cannot be mistaken for a real
    // condition of 0.
    QList<double> conditions() const {
        QList<double> values;
        for (const QString& key : KEYS)
            values << plot()->peak_properties.value(key, -1.0);
        return values;
    }
    // A result of the device: a flat floor of 1000 with a peak 12000 high at pixel 20 and one
    // 20000 high at pixel 40, selected in the workspace.
    void twoPeaks() const {
        QVector<double> values(PIXELS, 1000.0);
        // The neighbours at 5000 make pixels 20 and 40 local maxima rising 12000 and 20000 above
        // the floor. A minimum prominence of 5000 therefore passes both, 15000 passes only pixel
        // 40, and 30000 passes neither.
        values[19] = values[21] = 5000.0;
        values[20] = 13000.0;
        values[39] = values[41] = 8000.0;
        values[40] = 21000.0;
        emit window.spectrometer->update_ws_signal(values);
        SpectrumListView* list = window.workspace_view()->workspace_list_view();
        // ClearAndSelect on row 0 makes the new result the workspace's only selected and current
        // spectrum.
        list->selectionModel()->setCurrentIndex(list->model()->index(0, 0),
                                                QItemSelectionModel::ClearAndSelect);
    }

    MainWindow window{nullptr};
};

// What is stored in the settings group, in the order height, threshold, prominence, width; -1
// for a key that is missing.
QList<double> stored() {
    QSettings settings;
    settings.beginGroup(GROUP);
    QList<double> values;
    for (const QString& key : SETTINGS)
        values << (settings.contains(key) ? settings.value(key).toDouble() : -1.0);
    return values;
}

void store(const QList<double>& values) {
    QSettings settings;
    settings.beginGroup(GROUP);
    for (int i = 0; i < SETTINGS.size(); ++i)
        settings.setValue(SETTINGS[i], values[i]);
    settings.endGroup();
    // Syncing before a Window is built means the presenter sees these values when it starts, as
    // storedConditionsAreShown checks.
    settings.sync();
}

// Texts are returned in the order of view->edits, which firstStartShowsTheDefaults checks as
// height, threshold, prominence, width.
QStringList texts(const PeakFinderView* view) {
    QStringList result;
    for (const QLineEdit* edit : view->edits)
        result << edit->text();
    return result;
}

// Types into an edit as the user does (replacing its text) and presses Return.
void typeAndReturn(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    // Backspace on the selection empties the edit, so the typed text replaces the old one. The
    // validator may still refuse single keys: "-7" ends up as "7".
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// The peak finder window: first-start values, Reset, applying by Return and by Close, the
// settings it writes, and the peak labels it redraws.
class PeakFinderTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before every other slot; the resources are initialised for all windows created
    // afterwards.
    void initTestCase();
    void init();
    void firstStartShowsTheDefaults();
    void windowHasItsRows_data();
    void windowHasItsRows();
    void storedConditionsAreShown();
    void resetChangesOnlyTheTexts();
    void resetDefaultsApplyWhenAnEditFinishes();
    void returnAppliesOnlyNumbersFromOne_data();
    void returnAppliesOnlyNumbersFromOne();
    void closeAppliesWhatTheTextsSay();
    void closeKeepsConditionsWhoseTextIsNoNumber_data();
    void closeKeepsConditionsWhoseTextIsNoNumber();
    void titleBarCloseAppliesNothing();
    void newConditionsRedrawThePeakLabels_data();
    void newConditionsRedrawThePeakLabels();
    void openingAgainReplacesTheWindow();
    void screenshot();
};

void PeakFinderTest::initTestCase() {
    QuorixResources::init();
}

// QtTest calls init before each test function and before each data row, so no row sees settings
// written by another.
void PeakFinderTest::init() {
    QSettings settings;
    settings.remove(GROUP);
    settings.remove(QStringLiteral("Plot Properties"));
}

void PeakFinderTest::firstStartShowsTheDefaults() {
    Window window;
    // Before the window opens, the presenter already holds the defaults.
    QCOMPARE(window.conditions(), (QList<double>{0.0, 0.0, 10000.0, 0.0}));
    PeakFinderView* view = window.open();
    QVERIFY(view);
    QVERIFY(view->isVisible());
    // On opening, the texts show the conditions with one decimal, as "10000.0"; Reset later writes
    // "10000".
    QCOMPARE(texts(view), (QStringList{"0.0", "0.0", "10000.0", "0.0"}));
    QCOMPARE(view->edits, (QList<QLineEdit*>{view->height_edit, view->threshold_edit,
                                             view->prominence_edit, view->width_edit}));

    QCOMPARE(view->objectName(), QStringLiteral("peak_finder_window"));
    QCOMPARE(view->windowTitle(), QStringLiteral("Peak Finder Properties"));
    QVERIFY(view->isWindow());
    QVERIFY(!view->isModal());
    QCOMPARE(view->minimumSize(), QSize(200, 170));
    QCOMPARE(view->maximumSize(), QSize(200, 170));
    QVERIFY(view->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(view->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!view->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!view->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!view->windowIcon().isNull());
    QCOMPARE(view->okay_button->text(), QStringLiteral("Close"));
    QCOMPARE(view->reset_button->text(), QStringLiteral("Reset"));
    QVERIFY(view->findChild<QLabel*>(QStringLiteral("heading_label")));
    const QLabel* heading = view->findChild<QLabel*>(QStringLiteral("heading_label"));
    QCOMPARE(heading->text(), QStringLiteral("Set Peak Finder Parameters"));
    // The whole heading fits the fixed width.
    const QMargins margins = view->layout()->contentsMargins();
    QVERIFY(heading->fontMetrics().horizontalAdvance(heading->text()) <=
            view->width() - margins.left() - margins.right());
    // Opening applies and stores nothing.
    QCOMPARE(stored(), (QList<double>{-1, -1, -1, -1}));
}

void PeakFinderTest::windowHasItsRows_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("toolTip");

    QTest::newRow("height") << 0 << "height_label"
                            << "Height: "
                            << "Required height of peaks";
    QTest::newRow("threshold") << 1 << "threshold_label"
                               << "Threshhold: "
                               << "Required threshold of peaks";
    QTest::newRow("prominence") << 2 << "prominence_label"
                                << "Prominence:"
                                << "Required prominence of peaks";
    QTest::newRow("width") << 3 << "width_label"
                           << "Width:"
                           << "Required width of peaks";
}

void PeakFinderTest::windowHasItsRows() {
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);

    Window window;
    PeakFinderView* view = window.open();
    auto* shown = view->findChild<QLabel*>(label);
    QVERIFY(shown);
    QCOMPARE(shown->text(), text);
    QCOMPARE(shown->toolTip(), toolTip);
    QLineEdit* edit = view->edits.at(index);
    QCOMPARE(edit->objectName(), KEYS.at(index) + QStringLiteral("_edit"));
    // One validator for all four: numbers from 1 up, no minus sign.
    QVERIFY(edit->validator());
    QCOMPARE(edit->validator(), view->height_edit->validator());
    QString candidate = QStringLiteral("-1");
    int position = 0;
    // The shared validator refuses "-1" outright, lets "0.5" stand as unfinished input, and
    // accepts "1" and a twelve-digit number.
    QCOMPARE(edit->validator()->validate(candidate, position), QValidator::Invalid);
    candidate = QStringLiteral("0.5");
    QCOMPARE(edit->validator()->validate(candidate, position), QValidator::Intermediate);
    candidate = QStringLiteral("1");
    QCOMPARE(edit->validator()->validate(candidate, position), QValidator::Acceptable);
    candidate = QStringLiteral("123456789012");
    QCOMPARE(edit->validator()->validate(candidate, position), QValidator::Acceptable);
}

void PeakFinderTest::storedConditionsAreShown() {
    store({2.0, 3.5, 500.0, 12.25});
    Window window;
    QCOMPARE(window.conditions(), (QList<double>{2.0, 3.5, 500.0, 12.25}));
    PeakFinderView* view = window.open();
    // Stored doubles come back as texts with at least one decimal: 2 shows as "2.0", while 12.25
    // keeps both digits.
    QCOMPARE(texts(view), (QStringList{"2.0", "3.5", "500.0", "12.25"}));
}

void PeakFinderTest::resetChangesOnlyTheTexts() {
    store({2.0, 3.5, 500.0, 12.25});
    Window window;
    PeakFinderView* view = window.open();
    view->reset_button->click();
    // Reset only rewrites the texts: the presenter's conditions and the settings keep the stored
    // values until something applies them.
    QCOMPARE(texts(view), (QStringList{"0.0", "0.0", "10000", "0.0"}));
    QCOMPARE(window.conditions(), (QList<double>{2.0, 3.5, 500.0, 12.25}));
    QCOMPARE(stored(), (QList<double>{2.0, 3.5, 500.0, 12.25}));
    QVERIFY(view->isVisible());

    // Close applies and stores the defaults.
    view->okay_button->click();
    QVERIFY(!view->isVisible());
    QCOMPARE(window.conditions(), (QList<double>{0.0, 0.0, 10000.0, 0.0}));
    QCOMPARE(stored(), (QList<double>{0.0, 0.0, 10000.0, 0.0}));
}

void PeakFinderTest::resetDefaultsApplyWhenAnEditFinishes() {
    store({2.0, 3.5, 500.0, 12.25});
    Window window;
    PeakFinderView* view = window.open();
    view->reset_button->click();
    // "0.0" is below 1: Return in the height edit applies nothing.
    view->height_edit->setFocus();
    QTest::keyClick(view->height_edit, Qt::Key_Return);
    QCOMPARE(window.conditions(), (QList<double>{2.0, 3.5, 500.0, 12.25}));
    // "10000" is complete: Return in the prominence edit applies all four texts.
    view->prominence_edit->setFocus();
    QTest::keyClick(view->prominence_edit, Qt::Key_Return);
    QCOMPARE(window.conditions(), (QList<double>{0.0, 0.0, 10000.0, 0.0}));
    QCOMPARE(stored(), (QList<double>{0.0, 0.0, 10000.0, 0.0}));
}

void PeakFinderTest::returnAppliesOnlyNumbersFromOne_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    // -1: nothing applied or stored.
    QTest::addColumn<double>("applied");

    // Each row names the edit, the keys typed, the text left in the edit, and the value Return
    // applies. "0.5", "0.999" and "" stay unapplied, "-7" loses its minus sign and applies 7, and
    // "2e4" applies 20000.
    QTest::newRow("prominence 500") << 2 << "500"
                                    << "500" << 500.0;
    QTest::newRow("width 0.5") << 3 << "0.5"
                               << "0.5" << -1.0;
    QTest::newRow("threshold 1, the lowest") << 1 << "1"
                                             << "1" << 1.0;
    QTest::newRow("height 0.999") << 0 << "0.999"
                                  << "0.999" << -1.0;
    QTest::newRow("height 12.5") << 0 << "12.5"
                                 << "12.5" << 12.5;
    QTest::newRow("minus sign refused") << 0 << "-7"
                                        << "7" << 7.0;
    QTest::newRow("exponent") << 2 << "2e4"
                              << "2e4" << 20000.0;
    QTest::newRow("empty") << 3 << ""
                           << "" << -1.0;
}

void PeakFinderTest::returnAppliesOnlyNumbersFromOne() {
    QFETCH(int, index);
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(double, applied);

    Window window;
    PeakFinderView* view = window.open();
    QLineEdit* edit = view->edits.at(index);
    typeAndReturn(edit, typed);
    QCOMPARE(edit->text(), shown);

    QList<double> expected{0.0, 0.0, 10000.0, 0.0};
    // When Return applies, only the edited condition changes, yet all four are stored, with the
    // defaults for the other three. When it does not apply, nothing at all is written.
    if (applied < 0) {
        QCOMPARE(window.conditions(), expected);
        QCOMPARE(stored(), (QList<double>{-1, -1, -1, -1}));
    } else {
        expected[index] = applied;
        QCOMPARE(window.conditions(), expected);
        QCOMPARE(stored(), expected);
    }
    // Return applies without closing the window.
    QVERIFY(view->isVisible());
}

void PeakFinderTest::closeAppliesWhatTheTextsSay() {
    Window window;
    PeakFinderView* view = window.open();
    // Return leaves "0.5" unapplied, but Close applies it: below 1 is no bar for Close, which
    // takes any number the text holds.
    typeAndReturn(view->width_edit, QStringLiteral("0.5"));
    QCOMPARE(window.conditions(), (QList<double>{0.0, 0.0, 10000.0, 0.0}));
    view->okay_button->click();
    QVERIFY(!view->isVisible());
    QCOMPARE(window.conditions(), (QList<double>{0.0, 0.0, 10000.0, 0.5}));
    QCOMPARE(stored(), (QList<double>{0.0, 0.0, 10000.0, 0.5}));
}

// None of these texts reads as a finite number: "1e999" overflows a double, while "nan" and "inf"
// are not finite.
void PeakFinderTest::closeKeepsConditionsWhoseTextIsNoNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("blank") << "   ";
    QTest::newRow("lone point") << ".";
    QTest::newRow("lone exponent") << "5e";
    QTest::newRow("letters") << "abc";
    QTest::newRow("not a number") << "nan";
    QTest::newRow("infinity") << "inf";
    QTest::newRow("beyond the doubles") << "1e999";
}

void PeakFinderTest::closeKeepsConditionsWhoseTextIsNoNumber() {
    QFETCH(QString, text);

    store({2.0, 3.5, 500.0, 12.25});
    Window window;
    PeakFinderView* view = window.open();
    // Height and width hold texts that are not numbers; threshold and prominence are applied.
    view->height_edit->setText(text);
    view->threshold_edit->setText(QStringLiteral("4"));
    view->prominence_edit->setText(QStringLiteral("800.5"));
    view->width_edit->setText(text);
    view->okay_button->click();
    // Height and width keep their stored 2.0 and 12.25, while threshold and prominence take 4 and
    // 800.5.
    QCOMPARE(window.conditions(), (QList<double>{2.0, 4.0, 800.5, 12.25}));
    QCOMPARE(stored(), (QList<double>{2.0, 4.0, 800.5, 12.25}));
}

void PeakFinderTest::titleBarCloseAppliesNothing() {
    Window window;
    PeakFinderView* view = window.open();
    view->prominence_edit->setText(QStringLiteral("300"));
    // The cast calls QWidget::close rather than any close the view declares, closing the way the
    // title bar does; the text "300" is then neither applied nor stored.
    static_cast<QWidget*>(view)->close();
    QVERIFY(!view->isVisible());
    QCOMPARE(window.conditions(), (QList<double>{0.0, 0.0, 10000.0, 0.0}));
    QCOMPARE(stored(), (QList<double>{-1, -1, -1, -1}));
}

void PeakFinderTest::newConditionsRedrawThePeakLabels_data() {
    QTest::addColumn<bool>("peaksOn");
    QTest::addColumn<QString>("prominence");
    QTest::addColumn<int>("labels");

    // With the floor and peaks of twoPeaks, each prominence gives the label count worked out
    // there; with peaks off, no labels appear whatever the prominence.
    QTest::newRow("peaks on, both peaks pass") << true << "5000" << 2;
    QTest::newRow("peaks on, only the higher peak passes") << true << "15000" << 1;
    QTest::newRow("peaks on, no peak passes") << true << "30000" << 0;
    QTest::newRow("peaks off") << false << "5000" << 0;
}

void PeakFinderTest::newConditionsRedrawThePeakLabels() {
    QFETCH(bool, peaksOn);
    QFETCH(QString, prominence);
    QFETCH(int, labels);

    Window window;
    window.twoPeaks();
    QCheckBox* peaks = window.window.plot_view()->plot_properties_view->find_peaks_checkbox;
    // Peaks are switched on before the check below, so both labels exist under the default
    // prominence even in the row that then switches them off.
    peaks->setChecked(true);
    // With the default prominence of 10000 both peaks are labelled.
    QCOMPARE(int(window.plot()->overlay.peak_items.size()), 2);
    if (!peaksOn)
        peaks->setChecked(false);

    PeakFinderView* view = window.open();
    typeAndReturn(view->prominence_edit, prominence);
    // The typed text must arrive as a number in the presenter, and the label count must follow at
    // once, with no further user action.
    QCOMPARE(window.plot()->peak_properties.value(QStringLiteral("prominence")),
             prominence.toDouble());
    QCOMPARE(int(window.plot()->overlay.peak_items.size()), labels);
    // Index 2 of stored is prominence, so the new value has also reached the settings.
    QCOMPARE(stored().at(2), prominence.toDouble());
}

void PeakFinderTest::openingAgainReplacesTheWindow() {
    Window window;
    QPointer<PeakFinderView> first = window.open();
    QVERIFY(first);
    first->prominence_edit->setText(QStringLiteral("777"));
    // A second trigger while the first window is open destroys that window; the QPointer turns
    // null only once its object is deleted, not when it is merely hidden.
    window.window.find_peaks_action->trigger();
    QVERIFY(first.isNull());
    const QList<PeakFinderView*> open = window.window.findChildren<PeakFinderView*>();
    QCOMPARE(open.size(), 1);
    QVERIFY(open.first()->isVisible());
    // The new window shows the plot's conditions, not the dropped window's texts.
    QCOMPARE(texts(open.first()), (QStringList{"0.0", "0.0", "10000.0", "0.0"}));
    QCOMPARE(window.conditions(), (QList<double>{0.0, 0.0, 10000.0, 0.0}));
}

void PeakFinderTest::screenshot() {
    // Runs only when QUORIX_SCREENSHOTS names a folder, and is otherwise skipped so the suite
    // still passes.
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    Window window;
    PeakFinderView* view = window.open();
    // Waits until the window is exposed, so grab captures a painted window.
    QVERIFY(QTest::qWaitForWindowExposed(view));
    const QImage light = view->grab().toImage();
    QVERIFY(light.save(QDir(folder).filePath(QStringLiteral("peak-finder-light.png"))));
    window.window.toggle_dark_mode_action->trigger();
    const QImage dark = view->grab().toImage();
    QVERIFY(dark.save(QDir(folder).filePath(QStringLiteral("peak-finder-dark.png"))));
    // Toggling dark mode a second time brings back light mode after the dark picture is taken.
    window.window.toggle_dark_mode_action->trigger();
}

// QTEST_MAIN creates the application object and runs the private slots in the order they are
// declared.
QTEST_MAIN(PeakFinderTest)

#include "PeakFinderTest.moc"
