/*
 * Qt Test cases for the main window's "Last Used" settings: what a first start shows, how stored
 * values are read back into the window, tool bar and presenter, how the window is placed, and what
 * a close writes and with which types. All cases share one settings store, plus a second in-memory
 * store that QSettings writes into through a registered format. They also share the process
 * environment, which steers the desktop's light or dark answer. initTestCase must run first, to
 * register that format and save the environment. init and cleanup then make every case begin as a
 * first start on a light desktop, writing through the native format.
 */
#include "presenters/WindowConfig.h"
#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "shell/SetStylesheet.h"
#include "support/BlockingTask.h"
#include "support/StartupDialog.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/DoubleSpinBox.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QPalette>
#include <QRunnable>
#include <QScreen>
#include <QSemaphore>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <optional>

// These let std::optional values serve as data-table columns, filled by QTest::newRow and read
// back with QFETCH.
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<QPoint>)
Q_DECLARE_METATYPE(std::optional<QSize>)

namespace {

// All keys are read and written under this group, so a key such as "Dark Theme" is stored as "Last
// Used/Dark Theme".
const QString GROUP = QStringLiteral("Last Used");
// Palette window colours expected after a light or a dark theme is applied; windowColour() reads
// the value they are compared with.
const QColor LIGHT_WINDOW(237, 239, 246);
const QColor DARK_WINDOW(53, 53, 53);

// A settings format that keeps what was written as the values themselves, with their types,
// instead of their text in a file.
QSettings::SettingsMap& capturedStore() {
    // A function-local static, so one map outlives every QSettings object and every test; init
    // empties it before each case.
    static QSettings::SettingsMap store;
    return store;
}

// Registered as the read function of the captured format: the device is ignored and the whole
// captured map is handed back, and true reports success.
bool readCaptured(QIODevice&, QSettings::SettingsMap& map) {
    map = capturedStore();
    return true;
}

// Replaces the captured map with everything QSettings writes, so after a save each value keeps its
// QVariant type (a QPoint stays a QPoint, an int stays an int).
bool writeCaptured(QIODevice&, const QSettings::SettingsMap& map) {
    capturedStore() = map;
    return true;
}

// Writes keys of the "Last Used" group as a previous run would have left them.
void store(const QVariantMap& values) {
    // Uses the default format, which is native here except while closeWritesEveryKeyWithItsType
    // switches it; pending values are written when this object is destroyed at the end of the
    // function.
    QSettings settings;
    settings.beginGroup(GROUP);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// Lists only keys directly inside the group; an empty list means nothing has been written there.
QStringList storedKeys() {
    QSettings settings;
    settings.beginGroup(GROUP);
    return settings.childKeys();
}

// Makes the desktop answer light or dark: with no gsettings to be found, the GTK_THEME variable
// is what the desktop says.
void desktopPrefers(bool dark) {
    // Changes the environment of the whole process for the rest of the suite; cleanupTestCase puts
    // back the values saved in initTestCase.
    qputenv("PATH", "/nonexistent");
    qputenv("GTK_THEME", dark ? "Adwaita:dark" : "Adwaita");
}

QColor windowColour() {
    // Reads the Active Window colour of the application palette, which is what applying a theme
    // changes.
    return QApplication::palette().color(QPalette::Active, QPalette::Window);
}

// Answers every modal question that opens while it lives with one button.
class ModalAnswerer : public QObject {
public:
    // Polls every 20 ms for a visible modal message box and clicks the given button on it. A modal
    // box runs its own event loop, which still delivers this timer's ticks, so the click can end a
    // close that is waiting on the question.
    explicit ModalAnswerer(QMessageBox::StandardButton answer)
        : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Ticks that find no modal widget, or a modal widget that is not a shown QMessageBox,
            // do nothing, and a later tick tries again.
            if (!box || !box->isVisible())
                return;
            // Counted before the click, so a test can check that exactly one question was asked.
            ++asked;
            box->button(answer_)->click();
        });
        // The timer is a member, so it stops when the answerer is destroyed and later dialogs are
        // left alone.
        timer_.start(20);
    }

    // Public so tests can read how many boxes were answered.
    int asked = 0;

private:
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

} // namespace

// The user's last choices between runs: what a first start shows, what is read back into the
// window and the tool bar, how the window is placed, and what the close writes, with which types.
class WindowConfigTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls initTestCase once before all cases and cleanupTestCase once after; init and
    // cleanup run around every row of every case.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void firstStartShowsTheDefaults();
    // Each _data slot builds the table that the slot of the same name reads with QFETCH, one run
    // per row.
    void desktopDecidesTheThemeUntilOneIsStored_data();
    void desktopDecidesTheThemeUntilOneIsStored();
    void flagsAreReadAsIntegers_data();
    void flagsAreReadAsIntegers();
    void boxesShowStoredValuesWithoutCommitting_data();
    void boxesShowStoredValuesWithoutCommitting();
    void closedWindowReopensAsItWasLeft_data();
    void closedWindowReopensAsItWasLeft();
    void normalWindowIsPlacedFromTheStore_data();
    void normalWindowIsPlacedFromTheStore();
    void closeWritesEveryKeyWithItsType();
    void foldersAreWrittenOnlyWhenSetAndReadBack_data();
    void foldersAreWrittenOnlyWhenSetAndReadBack();
    void onlyAnAcceptedCloseWrites_data();
    void onlyAnAcceptedCloseWrites();
    void centringTruncatesEachCoordinate_data();
    void centringTruncatesEachCoordinate();
    void aPlaceOffEveryScreenIsNotUsed();
    void autosaveIsRememberedWithItsFolder_data();
    void autosaveIsRememberedWithItsFolder();

private:
    // Folder given to the captured format as its path for both scopes; it is removed with the test
    // object.
    QTemporaryDir capture_folder_;
    // Stays InvalidFormat until initTestCase registers the captured format.
    QSettings::Format capture_format_ = QSettings::InvalidFormat;
    // PATH and GTK_THEME as they were before any case changed them; a null gtk_theme_ means the
    // variable was not set.
    QByteArray path_;
    QByteArray gtk_theme_;
};

void WindowConfigTest::initTestCase() {
    QuorixResources::init();
    // Every suite works on a store of its own, never on the user's settings.
    const QString file = QSettings().fileName();
    // A failure in initTestCase stops the whole suite, so no later clear() can reach a file
    // outside the temporary folder; the message prints the path that was found.
    QVERIFY2(file.startsWith(QDir::tempPath() + QLatin1Char('/')), qPrintable(file));
    QVERIFY2(file.endsWith(QStringLiteral("/Quorix/Spectroscopy.conf")), qPrintable(file));

    QVERIFY(capture_folder_.isValid());
    // registerFormat returns InvalidFormat when registration fails, which the next check rejects.
    capture_format_ =
        QSettings::registerFormat(QStringLiteral("captured"), readCaptured, writeCaptured);
    QVERIFY(capture_format_ != QSettings::InvalidFormat);
    // Both scopes of the captured format point into the temporary folder, so neither reaches a
    // real settings location.
    QSettings::setPath(capture_format_, QSettings::UserScope, capture_folder_.path());
    QSettings::setPath(capture_format_, QSettings::SystemScope, capture_folder_.path());
    // Saved before any case calls desktopPrefers.
    path_ = qgetenv("PATH");
    gtk_theme_ = qgetenv("GTK_THEME");
}

void WindowConfigTest::cleanupTestCase() {
    qputenv("PATH", path_);
    // qgetenv gives a null array for an unset variable, so unset is restored as unset and not as
    // an empty value.
    if (gtk_theme_.isNull())
        qunsetenv("GTK_THEME");
    else
        qputenv("GTK_THEME", gtk_theme_);
}

// Both stores are emptied and the desktop made light, so every row starts as a first start; the
// native store is the default here because cleanup restored it.
void WindowConfigTest::init() {
    QSettings().clear();
    capturedStore().clear();
    desktopPrefers(false);
}

void WindowConfigTest::cleanup() {
    // Restores the native format even when a case failed while the captured format was the
    // default, so later cases do not write into the in-memory map.
    QSettings::setDefaultFormat(QSettings::NativeFormat);
    QSettings().clear();
}

void WindowConfigTest::firstStartShowsTheDefaults() {
    // Left dark by an earlier window: a light desktop brings the first start back to light.
    SetStylesheet::dark(*qApp);

    MainWindow window(nullptr);
    // The checks that follow expect the window to be shown and maximised once this call returns.
    initUIWithoutConnecting(window);
    MainWindowPresenter& presenter = *window.main_window_presenter;

    QVERIFY(window.isMaximized());
    // An engaged false shows the desktop's light answer was taken; an empty optional would fail
    // this check.
    QCOMPARE(window.is_dark_theme, std::optional<bool>(false));
    QVERIFY(!window.toggle_dark_mode_action->isChecked());
    QCOMPARE(windowColour(), LIGHT_WINDOW);
    // First-start defaults: delay 0, accumulation 1, averaging 1.
    QCOMPARE(window.delay_edit->value(), 0.0);
    QCOMPARE(window.acc_spin->value(), 1);
    QCOMPARE(window.avg_spin->value(), 1);
    QVERIFY(!window.update_on_startup_action->isChecked());
    // With no stored folders, the default folder is the home folder and all three optional folders
    // stay empty.
    QCOMPARE(presenter.default_dir, QDir::homePath());
    QVERIFY(!presenter.save_dir);
    QVERIFY(!presenter.load_dir);
    QVERIFY(!presenter.autosave_dir);
    QVERIFY(!presenter.autosave);
    // Nothing is written while the application runs.
    QCOMPARE(storedKeys(), QStringList());
}

// Four rows: with nothing stored the desktop decides, and a stored 0 or 1 overrides it, in either
// direction.
void WindowConfigTest::desktopDecidesTheThemeUntilOneIsStored_data() {
    QTest::addColumn<bool>("desktop_dark");
    // Empty: nothing stored.
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("dark");

    QTest::newRow("dark desktop, first start") << true << QVariant() << true;
    QTest::newRow("light desktop, first start") << false << QVariant() << false;
    QTest::newRow("dark desktop, light chosen") << true << QVariant(0) << false;
    QTest::newRow("light desktop, dark chosen") << false << QVariant(1) << true;
}

void WindowConfigTest::desktopDecidesTheThemeUntilOneIsStored() {
    QFETCH(bool, desktop_dark);
    QFETCH(QVariant, stored);
    QFETCH(bool, dark);

    // The desktop is set before anything is stored, so only a valid stored value can override it.
    desktopPrefers(desktop_dark);
    if (stored.isValid())
        store({{QStringLiteral("Dark Theme"), stored}});
    // The splash screen, shown before the window, already has the window's theme.
    QCOMPARE(WindowConfig::darkThemeAtStart(), dark);
    {
        MainWindow window(nullptr);
        initUIWithoutConnecting(window);
        QCOMPARE(window.is_dark_theme, std::optional<bool>(dark));
        QCOMPARE(window.toggle_dark_mode_action->isChecked(), dark);
        QCOMPARE(windowColour(), dark ? DARK_WINDOW : LIGHT_WINDOW);
        // Writes the settings directly without closing; the window is destroyed at the end of the
        // block.
        window.main_window_presenter->saveWindowConfig();
    }
    // What the window closed with is what the next start shows, whatever the desktop says then.
    desktopPrefers(!desktop_dark);
    // Built without initUIWithoutConnecting: the theme is already decided by the constructor, even
    // though the desktop has now flipped.
    MainWindow again(nullptr);
    QCOMPARE(again.is_dark_theme, std::optional<bool>(dark));
}

// Seven rows for each of the two keys, fourteen in all. The expectations are what an integer
// conversion followed by a non-zero test gives: 2 and -1 are true, text "1" is true, and text
// "yes" converts to 0 and so is false.
void WindowConfigTest::flagsAreReadAsIntegers_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<bool>("expected");

    for (const char* key : {"Dark Theme", "Check for update"}) {
        // Row names join key and case, e.g. "Dark Theme: -1".
        const auto row = [key](const char* name, const QVariant& stored, bool expected) {
            QTest::addRow("%s: %s", key, name) << QString::fromLatin1(key) << stored << expected;
        };
        row("1", 1, true);
        row("0", 0, false);
        row("2", 2, true);
        row("-1", -1, true);
        row("text 1", QStringLiteral("1"), true);
        row("text 0", QStringLiteral("0"), false);
        row("not a number", QStringLiteral("yes"), false);
    }
}

void WindowConfigTest::flagsAreReadAsIntegers() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(bool, expected);

    // Only one key is stored; the other stays absent, so it must keep its default.
    store({{key, stored}});
    MainWindow window(nullptr);

    // Each branch also checks that the other flag kept its default, so one key does not leak into
    // the other. With a light desktop from init, the default theme is light.
    if (key == QLatin1String("Dark Theme")) {
        QCOMPARE(window.is_dark_theme, std::optional<bool>(expected));
        QCOMPARE(window.toggle_dark_mode_action->isChecked(), expected);
        QCOMPARE(windowColour(), expected ? DARK_WINDOW : LIGHT_WINDOW);
        QVERIFY(!window.update_on_startup_action->isChecked());
    } else {
        QCOMPARE(window.update_on_startup_action->isChecked(), expected);
        QCOMPARE(window.is_dark_theme, std::optional<bool>(false));
    }
}

// Text values are converted to numbers. Text that cannot be read, "2.5" for an integer box, and
// "nan" all fall back to the defaults 0, 1 and 1. Every row that stores "integration" does so only
// to show that it is ignored.
void WindowConfigTest::boxesShowStoredValuesWithoutCommitting_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<double>("delay");
    QTest::addColumn<int>("accumulation");
    QTest::addColumn<int>("averaging");

    QTest::newRow("stored values") << QVariantMap{{"delay", 2.5},
                                                  {"accumulation", 3},
                                                  {"averaging", 7},
                                                  {"integration", 123.45}}
                                   << 2.5 << 3 << 7;
    QTest::newRow("stored as text") << QVariantMap{{"delay", "12.5"},
                                                   {"accumulation", "20"},
                                                   {"averaging", "99"},
                                                   {"integration", "800"}}
                                    << 12.5 << 20 << 99;
    QTest::newRow("absent") << QVariantMap{} << 0.0 << 1 << 1;
    QTest::newRow("unreadable") << QVariantMap{{"delay", "soon"},
                                               {"accumulation", "many"},
                                               {"averaging", "2.5"}}
                                << 0.0 << 1 << 1;
    QTest::newRow("delay not finite") << QVariantMap{{"delay", "nan"}} << 0.0 << 1 << 1;
}

void WindowConfigTest::boxesShowStoredValuesWithoutCommitting() {
    QFETCH(QVariantMap, stored);
    QFETCH(double, delay);
    QFETCH(int, accumulation);
    QFETCH(int, averaging);

    // The integration time of a window built from an empty store is the baseline that the stored
    // "integration" must not change.
    double first_start_itime = 0.0;
    {
        MainWindow first(nullptr);
        first_start_itime = first.itime_spinbox->value();
    }

    // Stored only after the first window is gone, so the baseline was read from an empty store.
    store(stored);
    MainWindow window(nullptr);
    QCOMPARE(window.delay_edit->value(), delay);
    QCOMPARE(window.acc_spin->value(), accumulation);
    QCOMPARE(window.avg_spin->value(), averaging);
    // The integration time comes from the device once connected, never from the store.
    QCOMPARE(window.itime_spinbox->value(), first_start_itime);

    // Showing a value commits nothing: the spectrometer keeps its own until an edit ends.
    Spectrometer& spectrometer = *window.spectrometer;
    // The delay box shows 2.5 or 12.5, yet the spectrometer's own delay is still 0 and nothing is
    // marked committed.
    QCOMPARE(spectrometer.delay_time, 0.0);
    QVERIFY(!spectrometer.delay_committed);
    QVERIFY(!spectrometer.accumulation_committed);
    QVERIFY(!spectrometer.averaging_committed);
}

// The maximised row's empty point and size are never used.
void WindowConfigTest::closedWindowReopensAsItWasLeft_data() {
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QSize>("size");

    // Sizes above the least the window's contents need.
    QTest::newRow("normal") << false << QPoint(40, 30) << QSize(1400, 860);
    QTest::newRow("normal, elsewhere") << false << QPoint(130, 95) << QSize(1520, 930);
    // A negative position must survive the write and the read unchanged.
    QTest::newRow("off the origin, negative") << false << QPoint(-20, -10) << QSize(1300, 800);
    QTest::newRow("maximised") << true << QPoint() << QSize();
}

void WindowConfigTest::closedWindowReopensAsItWasLeft() {
    QFETCH(bool, maximised);
    QFETCH(QPoint, position);
    QFETCH(QSize, size);

    // The run before was left with a normal window.
    store({{"Maximised", 0}, {"Position", QPoint(60, 70)}, {"Geometry", QRect(62, 72, 1350, 850)}});
    {
        MainWindow window(nullptr);
        initUIWithoutConnecting(window);
        // Confirms the stored Maximised 0 was honoured before the row's own state is set.
        QVERIFY(!window.isMaximized());
        if (maximised) {
            window.showMaximized();
        } else {
            // A requested size above the minimum hint is not enlarged, so the exact comparisons
            // below hold.
            QVERIFY(window.minimumSizeHint().width() < size.width());
            QVERIFY(window.minimumSizeHint().height() < size.height());
            window.move(position);
            window.resize(size);
            QCOMPARE(window.pos(), position);
            QCOMPARE(window.size(), size);
        }
        // close returns true only when the close was accepted; the write it makes is what the
        // second window reads.
        QVERIFY(window.close());
    }

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // A reopened window must already be shown, maximised exactly when the row left it so, and
    // otherwise at the exact position and size.
    QVERIFY(window.isVisible());
    QCOMPARE(window.isMaximized(), maximised);
    if (!maximised) {
        QCOMPARE(window.pos(), position);
        QCOMPARE(window.size(), size);
    }
}

// Only the size of Geometry is used: in "both stored" the rectangle starts at 1, 2, yet the window
// goes to 33, 44. Geometry stored as text, a point, a size or a rectangle of height 0 is not used,
// and Position that is not a point gives a centred window.
void WindowConfigTest::normalWindowIsPlacedFromTheStore_data() {
    QTest::addColumn<QVariant>("position");
    QTest::addColumn<QVariant>("geometry");
    // No value: the centring point, or the window's own size.
    QTest::addColumn<std::optional<QPoint>>("expected_position");
    QTest::addColumn<std::optional<QSize>>("expected_size");

    const QVariant absent;
    const QPoint at(33, 44);
    const std::optional<QPoint> centred;
    const std::optional<QSize> own;
    QTest::newRow("both stored") << QVariant(at) << QVariant(QRect(1, 2, 1500, 950))
                                 << std::optional<QPoint>(at)
                                 << std::optional<QSize>(QSize(1500, 950));
    QTest::newRow("position absent: centred") << absent << QVariant(QRect(1, 2, 1400, 900))
                                              << centred << std::optional<QSize>(QSize(1400, 900));
    QTest::newRow("position not a point: centred")
        << QVariant(QStringLiteral("33 44")) << absent << centred << own;
    QTest::newRow("geometry absent") << QVariant(at) << absent << std::optional<QPoint>(at) << own;
    QTest::newRow("geometry as text") << QVariant(at) << QVariant(QStringLiteral("1 2 1500 950"))
                                      << std::optional<QPoint>(at) << own;
    QTest::newRow("geometry as a point")
        << QVariant(at) << QVariant(QPoint(1500, 950)) << std::optional<QPoint>(at) << own;
    QTest::newRow("geometry as a size")
        << QVariant(at) << QVariant(QSize(1500, 950)) << std::optional<QPoint>(at) << own;
    QTest::newRow("geometry without height")
        << QVariant(at) << QVariant(QRect(1, 2, 1500, 0)) << std::optional<QPoint>(at) << own;
}

void WindowConfigTest::normalWindowIsPlacedFromTheStore() {
    QFETCH(QVariant, position);
    QFETCH(QVariant, geometry);
    QFETCH(std::optional<QPoint>, expected_position);
    QFETCH(std::optional<QSize>, expected_size);

    // Maximised 0 is always stored, so a normal window is placed.
    QVariantMap values{{"Maximised", 0}};
    if (position.isValid())
        values.insert(QStringLiteral("Position"), position);
    if (geometry.isValid())
        values.insert(QStringLiteral("Geometry"), geometry);
    store(values);

    MainWindow window(nullptr);
    // Read before initUIWithoutConnecting shows the window, which may resize it.
    const QSize own_size = window.size();
    initUIWithoutConnecting(window);

    QVERIFY(window.isVisible());
    QVERIFY(!window.isMaximized());
    // A window is never smaller than its contents need.
    QCOMPARE(window.size(), expected_size.value_or(own_size.expandedTo(window.minimumSizeHint())));
    // When no position is expected, the window is centred on the primary screen.
    if (expected_position) {
        QCOMPARE(window.pos(), *expected_position);
    } else {
        // The centring point follows the size hint at the moment of showing, which the first
        // show itself changes; shown once more, the hint is the settled one.
        window.hide();
        // The expected point is worked out from the settled hint and the primary screen's
        // available size.
        const QPoint centre = WindowConfig::centreOf(
            window.sizeHint(), QGuiApplication::primaryScreen()->availableGeometry().size());
        // Showing again places the window anew, now with the settled hint.
        window.main_window_presenter->showWindow();
        QCOMPARE(window.pos(), centre);
    }
}

void WindowConfigTest::closeWritesEveryKeyWithItsType() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // Shown normal so that Maximised is written as 0 and the position and size below are kept.
    window.showNormal();
    window.move(25, 35);
    window.resize(1400, 860);
    window.toggle_dark_mode_action->setChecked(true);
    window.update_on_startup_action->setChecked(true);
    // Written under "integration" although a later start never reads it back.
    window.itime_spinbox->setValue(12.34);
    window.delay_edit->setValue(2.5);
    window.acc_spin->setValue(3);
    window.avg_spin->setValue(4);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    // The folders are set directly on the presenter, without any dialog.
    presenter.autosave_dir = QStringLiteral("/data/auto");
    presenter.save_dir = QStringLiteral("/data/saved");
    presenter.load_dir = QStringLiteral("/data/loaded");

    // Only this save goes to the captured map: the window was built from the native store, and
    // every value lands in memory with its QVariant type.
    QSettings::setDefaultFormat(capture_format_);
    presenter.saveWindowConfig();
    QSettings::setDefaultFormat(QSettings::NativeFormat);

    // Both maps sort their keys, so comparing key lists checks the full set regardless of the
    // order of writes. Flags are expected as ints (0 and 1), not bools.
    const QVariantMap expected{
        {"Last Used/Autosave Dir", QStringLiteral("/data/auto")},
        {"Last Used/Autosave", 0},
        {"Last Used/Save Dir", QStringLiteral("/data/saved")},
        {"Last Used/Load Dir", QStringLiteral("/data/loaded")},
        {"Last Used/Maximised", 0},
        {"Last Used/Position", QPoint(25, 35)},
        {"Last Used/Dark Theme", 1},
        {"Last Used/Geometry", window.geometry()},
        {"Last Used/Check for update", 1},
        {"Last Used/integration", 12.34},
        {"Last Used/delay", 2.5},
        {"Last Used/accumulation", 3},
        {"Last Used/averaging", 4},
    };
    // Confirms the resize held, so the expected Geometry has the requested size.
    QCOMPARE(window.geometry().size(), QSize(1400, 860));
    const QSettings::SettingsMap& written = capturedStore();
    QCOMPARE(written.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant value = written.value(it.key());
        // The type is checked first because QVariant equality compares numbers across types, so a
        // double where an int is expected would pass QCOMPARE alone.
        QVERIFY2(value.userType() == it.value().userType(),
                 qPrintable(QStringLiteral("%1 stored as %2").arg(it.key(), value.typeName())));
        QCOMPARE(value, it.value());
    }
}

// An empty optional is a folder that was never set; the autosave path contains a space that must
// survive the round trip.
void WindowConfigTest::foldersAreWrittenOnlyWhenSetAndReadBack_data() {
    QTest::addColumn<std::optional<QString>>("autosave_dir");
    QTest::addColumn<std::optional<QString>>("save_dir");
    QTest::addColumn<std::optional<QString>>("load_dir");

    const std::optional<QString> none;
    const std::optional<QString> autosave(QStringLiteral("/srv/auto save"));
    const std::optional<QString> saved(QStringLiteral("/home/user/spectra"));
    const std::optional<QString> loaded(QStringLiteral("/media/stick/lamp"));
    QTest::newRow("none") << none << none << none;
    QTest::newRow("autosave only") << autosave << none << none;
    QTest::newRow("save only") << none << saved << none;
    QTest::newRow("load only") << none << none << loaded;
    QTest::newRow("load and save") << none << saved << loaded;
    QTest::newRow("all three") << autosave << saved << loaded;
}

void WindowConfigTest::foldersAreWrittenOnlyWhenSetAndReadBack() {
    QFETCH(std::optional<QString>, autosave_dir);
    QFETCH(std::optional<QString>, save_dir);
    QFETCH(std::optional<QString>, load_dir);

    {
        MainWindow window(nullptr);
        MainWindowPresenter& presenter = *window.main_window_presenter;
        // Set on a window that was never shown; saveWindowConfig writes without a close.
        presenter.autosave_dir = autosave_dir;
        presenter.save_dir = save_dir;
        presenter.load_dir = load_dir;
        presenter.saveWindowConfig();
    }

    // A key exists exactly when its folder was set: an unset folder writes no key at all, not an
    // empty string.
    const QStringList keys = storedKeys();
    QCOMPARE(keys.contains(QStringLiteral("Autosave Dir")), autosave_dir.has_value());
    QCOMPARE(keys.contains(QStringLiteral("Save Dir")), save_dir.has_value());
    QCOMPARE(keys.contains(QStringLiteral("Load Dir")), load_dir.has_value());

    MainWindow window(nullptr);
    MainWindowPresenter& presenter = *window.main_window_presenter;
    // Read back equal, including empty optionals for folders never written.
    QCOMPARE(presenter.autosave_dir, autosave_dir);
    QCOMPARE(presenter.save_dir, save_dir);
    QCOMPARE(presenter.load_dir, load_dir);
    // Autosave was off when the settings were written: it starts off, even with a folder.
    QVERIFY(!presenter.autosave);
    // Stored folders never change the default folder.
    QCOMPARE(presenter.default_dir, QDir::homePath());
}

void WindowConfigTest::onlyAnAcceptedCloseWrites_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("written");

    // The answer is stored as an int and cast back to a StandardButton in the test.
    QTest::newRow("Yes: closes and writes") << int(QMessageBox::Yes) << true;
    QTest::newRow("No: stays open, writes nothing") << int(QMessageBox::No) << false;
}

void WindowConfigTest::onlyAnAcceptedCloseWrites() {
    QFETCH(int, answer);
    QFETCH(bool, written);

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // The test relies on the task releasing started once it runs and then waiting on release; the
    // 5000 ms tryAcquire fails the row instead of hanging if it never starts.
    QSemaphore started;
    QSemaphore release;
    window.threadpool()->start(new BlockingTask(started, release));
    QVERIFY(started.tryAcquire(1, 5000));

    {
        // With a task still running in the window's pool, close is expected to ask exactly one
        // question. The answerer is scoped so that its polling ends before the task is let go.
        ModalAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
        window.close();
        QCOMPARE(answerer.asked, 1);
    }
    // Released only after the question was answered, so the pool stays busy through the whole
    // close; waitForDone then makes sure no task outlives the window.
    release.release();
    window.threadpool()->waitForDone();

    // No leaves the window open and writes no Maximised key; Yes closes the window and writes it.
    QCOMPARE(window.isVisible(), !written);
    QCOMPARE(storedKeys().contains(QStringLiteral("Maximised")), written);
}

// Each coordinate is half the free space, truncated. For example, (1920 − 955) / 2 = 482.5 gives
// 482, and (1080 − 597) / 2 = 241.5 gives 241; (1367 − 101) / 2 = 633 and (767 − 51) / 2 = 358; a
// zero hint gives the area's middle, 683, 384.
void WindowConfigTest::centringTruncatesEachCoordinate_data() {
    QTest::addColumn<QSize>("size_hint");
    QTest::addColumn<QSize>("available");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("even sizes") << QSize(800, 600) << QSize(1920, 1080) << QPoint(560, 240);
    QTest::newRow("halves truncated") << QSize(955, 597) << QSize(1920, 1080) << QPoint(482, 241);
    QTest::newRow("odd area") << QSize(101, 51) << QSize(1367, 767) << QPoint(633, 358);
    QTest::newRow("window as large as the area")
        << QSize(800, 600) << QSize(800, 600) << QPoint(0, 0);
    // Truncation goes towards zero: -100.5 gives -100 and -0.5 gives 0.
    QTest::newRow("window larger than the area")
        << QSize(1001, 601) << QSize(800, 600) << QPoint(-100, 0);
    QTest::newRow("no size hint") << QSize(0, 0) << QSize(1366, 768) << QPoint(683, 384);
}

void WindowConfigTest::centringTruncatesEachCoordinate() {
    QFETCH(QSize, size_hint);
    QFETCH(QSize, available);
    QFETCH(QPoint, expected);

    // centreOf is a static function, tested without any window.
    QCOMPARE(WindowConfig::centreOf(size_hint, available), expected);
}

// A position stored on another desk (50000, 40000 on an 800 × 600 screen) would open the window
// where nobody can reach it: it opens on the screen instead, no larger than the screen.
void WindowConfigTest::aPlaceOffEveryScreenIsNotUsed() {
    // Geometry is far away too, so neither stored value can bring the window back on screen.
    store({{"Maximised", 0},
           {"Position", QPoint(50000, 40000)},
           {"Geometry", QRect(50000, 40000, 1500, 950)}});
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    QVERIFY(window.isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Checks that the window's top-left corner lies inside the primary screen's available area.
    QVERIFY2(screen.contains(window.pos()),
             qPrintable(QStringLiteral("at %1, %2").arg(window.pos().x()).arg(window.pos().y())));
    // The window may be larger than the screen only when its minimum size hint is.
    QVERIFY(window.width() <= std::max(screen.width(), window.minimumSizeHint().width()));
    QVERIFY(window.height() <= std::max(screen.height(), window.minimumSizeHint().height()));
}

// Three rows: autosave on with its folder, autosave off, and autosave on with its folder later
// erased.
void WindowConfigTest::autosaveIsRememberedWithItsFolder_data() {
    QTest::addColumn<bool>("on");
    QTest::addColumn<bool>("folder");
    QTest::addColumn<bool>("on_again");
    QTest::newRow("on, with its folder") << true << true << true;
    QTest::newRow("off") << false << true << false;
    // Nothing to write into: it stays off rather than asking for a folder at start.
    QTest::newRow("on, its folder forgotten") << true << false << false;
}

void WindowConfigTest::autosaveIsRememberedWithItsFolder() {
    QFETCH(bool, on);
    QFETCH(bool, folder);
    QFETCH(bool, on_again);

    // Outlives both windows, so its path stays valid for the final comparison.
    QTemporaryDir autosave_folder;
    {
        MainWindow window(nullptr);
        initUIWithoutConnecting(window);
        MainWindowPresenter& presenter = *window.main_window_presenter;
        // Any request for a folder is answered with the temporary path and no dialog; the reopened
        // window's autosave_dir must equal that path.
        presenter.file_io.choose_folder = [&autosave_folder](QWidget*, const QString&,
                                                             const QString&) {
            return std::optional<QString>(autosave_folder.path());
        };
        // For the "off" rows this leaves the action unchecked, as it is by default.
        window.toggle_autosave_action->setChecked(on);
        QCOMPARE(presenter.autosave, on);
        // The accepted close writes the autosave state and its folder.
        QVERIFY(window.close());
    }
    // An empty "Autosave Dir" written over the one the close wrote leaves autosave with nothing to
    // write into.
    if (!folder)
        store({{"Autosave Dir", QString()}});

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    // Presenter state and the tool-bar action must agree after the restart.
    QCOMPARE(window.main_window_presenter->autosave, on_again);
    QCOMPARE(window.toggle_autosave_action->isChecked(), on_again);
    if (on_again)
        QCOMPARE(window.main_window_presenter->autosave_dir,
                 std::optional<QString>(autosave_folder.path()));
}

// Builds the application object and runs every private slot of the class as a test.
QTEST_MAIN(WindowConfigTest)

#include "WindowConfigTest.moc"
