/*
 * Tests the smoothing panel on its own and inside the main window. On its own, the tests check its
 * default state and how the points and order boxes clamp each other: points stay between 2 and
 * 100, and order stays between 1 and min(points - 1, 9). Inside the window, built with a simulated
 * device, spectra arrive through update_ws_signal. The tests check that every checked spectrum's
 * stored smoothed data and plotted curve equal SavitzkyGolay::smooth with the panel's current
 * pair, that unchecked rows stay untouched, and that switching off redraws raw values. init clears
 * QSettings before each test, so a stored Smoothing group never carries over to the next test.
 */
#include "views/SmoothingView.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "numeric/SavitzkyGolay.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/SimulatedWindow.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/BoundedSpinBox.h"

#include "widgets/SpectrumListView.h"
#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

#include <cmath>

namespace {

// Length of every simulated spectrum; wavelengths() and jagged() both produce this many values, so
// data and wavelengths line up.
constexpr int PIXELS = 64;

// Wavelengths 400, 401, ..., 463 nm, one per pixel.
QVector<double> wavelengths() {
    QVector<double> values;
    for (int i = 0; i < PIXELS; ++i)
        values << 400.0 + i;
    return values;
}

// A jagged spectrum, so that every window and order smooths it differently.
QVector<double> jagged(double scale) {
    // Spectrum n of a Window gets scale 1.0 + n, so no two rows hold the same data.
    QVector<double> values;
    for (int i = 0; i < PIXELS; ++i)
        values << scale * (100.0 + 30.0 * std::sin(i * 0.7) + ((i * 37) % 11));
    return values;
}

// The main window without a device, with spectra added the way the device hands them over.
struct Window {
    // The keep action is triggered before any spectrum arrives; each of the emitted spectra then
    // shows up as its own workspace row, which the tests read back as rows 0 to spectra - 1.
    explicit Window(int spectra = 0) {
        initWithSimulatedDevice(window, false, wavelengths());
        window.keep_spectra_action->trigger();
        for (int i = 0; i < spectra; ++i)
            emit window.spectrometer->update_ws_signal(jagged(1.0 + i));
    }

    SmoothingView* panel() const { return window.plot_view()->smoothing_view; }
    Workspace* workspace() const { return window.workspace_view()->workspace_model; }
    QStandardItemModel* model() const { return workspace()->list_view_model; }
    // The y values of the plotted item for a row, which the tests compare against raw or smoothed
    // data.
    const QVector<double>& curve(int row) const {
        return window.plot_view()->presenter->plotDataItems().at(row).y;
    }

    MainWindow window{nullptr};
};

// selectAll makes the typed text replace the current value instead of appending to it. Return
// commits the number, which matters for a box without keyboard tracking.
void typeInto(QSpinBox* box, const QString& text) {
    box->setFocus();
    box->findChild<QLineEdit*>()->selectAll();
    QTest::keyClicks(box, text);
    QTest::keyClick(box, Qt::Key_Return);
}

} // namespace

class SmoothingViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QuorixResources::init(); }
    // Stored smoothing settings would otherwise leak from one test into the next window's panel.
    void init() { QSettings().clear(); }

    void startsOffWithItsBoxesDisabled();
    void orderStaysBelowPoints_data();
    void orderStaysBelowPoints();
    void typedPointsAreClamped_data();
    void typedPointsAreClamped();
    void storedSettingsAreApplied_data();
    void storedSettingsAreApplied();
    void steppingPointsDownNeverSmoothsWithTooHighAnOrder();
    void switchingOffRedrawsPlainValues();
    void withoutCheckedRowsNoCurveChanges();
    void screenshot();
};

void SmoothingViewTest::startsOffWithItsBoxesDisabled() {
    SmoothingView view;
    QCOMPARE(view.title(), QStringLiteral("Smoothing"));
    QVERIFY(!view.isChecked());
    QVERIFY(!view.point_spinbox->isEnabled());
    QVERIFY(!view.order_spinbox->isEnabled());
    // Points commit only on Return or focus loss, while the order box follows every keystroke.
    QVERIFY(!view.point_spinbox->keyboardTracking());
    QVERIFY(view.order_spinbox->keyboardTracking());
    // Defaults: 20 points, order 2.
    QCOMPARE(view.smoothingParameters(), std::make_pair(20, 2));
    view.setChecked(true);
    QVERIFY(view.point_spinbox->isEnabled());
    QVERIFY(view.order_spinbox->isEnabled());
}

// The expected order is the requested one clamped to 1..min(points - 1, 9); for example, 3 points
// allow at most 2, so a request of 5 gives 2.
void SmoothingViewTest::orderStaysBelowPoints_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("requested");
    QTest::addColumn<int>("order");
    QTest::newRow("2 points allow order 1 only") << 2 << 5 << 1;
    QTest::newRow("3 points allow order 2") << 3 << 5 << 2;
    QTest::newRow("10 points allow order 9") << 10 << 9 << 9;
    QTest::newRow("100 points stop at order 9") << 100 << 10 << 9;
    QTest::newRow("order below the limit stays") << 50 << 3 << 3;
    QTest::newRow("order 0 gives 1") << 50 << 0 << 1;
}

void SmoothingViewTest::orderStaysBelowPoints() {
    QFETCH(int, points);
    QFETCH(int, requested);
    QFETCH(int, order);
    SmoothingView view;
    view.setChecked(true);
    // Order 9 is set first, so the points change happens while the order may exceed the new limit.
    view.order_spinbox->setValue(9);
    view.point_spinbox->setValue(points);
    view.order_spinbox->setValue(requested);
    QCOMPARE(view.smoothingParameters(), std::make_pair(points, order));
    // The box's maximum follows the points: 100 points give min(99, 9) = 9, and 2 points give 1.
    QCOMPARE(view.order_spinbox->maximum(), std::min(points - 1, 9));
}

void SmoothingViewTest::typedPointsAreClamped_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("order_max");
    // Typed points are clamped to 2..100, and the order maximum follows them: 7 points allow order
    // 6.
    QTest::newRow("150 gives 100") << "150" << 100 << 9;
    QTest::newRow("1 gives 2") << "1" << 2 << 1;
    QTest::newRow("7 stays") << "7" << 7 << 6;
}

void SmoothingViewTest::typedPointsAreClamped() {
    QFETCH(QString, typed);
    QFETCH(int, points);
    QFETCH(int, order_max);
    SmoothingView view;
    view.setChecked(true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Counts how many value changes the typing produces.
    QSignalSpy changes(view.point_spinbox, QOverload<int>::of(&QSpinBox::valueChanged));
    typeInto(view.point_spinbox, typed);
    QCOMPARE(view.point_spinbox->value(), points);
    QCOMPARE(view.order_spinbox->maximum(), order_max);
    // Without keyboard tracking the whole number arrives as one change.
    QCOMPARE(changes.count(), 1);
}

// The panel corrects a stored pair on load: 5 points with order 7 become order 4, order 12 becomes
// 9, and 1 point becomes 2. enabled is stored as an int, and nonzero means checked.
void SmoothingViewTest::storedSettingsAreApplied_data() {
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("stored_points");
    QTest::addColumn<int>("stored_order");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("order");
    QTest::newRow("order above the points is lowered") << 1 << 5 << 7 << 5 << 4;
    QTest::newRow("order above 9 is lowered") << 0 << 60 << 12 << 60 << 9;
    QTest::newRow("valid pair is kept") << 1 << 31 << 3 << 31 << 3;
    QTest::newRow("points below 2 become 2") << 1 << 1 << 1 << 2 << 1;
}

void SmoothingViewTest::storedSettingsAreApplied() {
    QFETCH(int, enabled);
    QFETCH(int, stored_points);
    QFETCH(int, stored_order);
    QFETCH(int, points);
    QFETCH(int, order);
    {
        QSettings settings;
        settings.beginGroup(QStringLiteral("Smoothing"));
        settings.setValue(QStringLiteral("enabled"), enabled);
        settings.setValue(QStringLiteral("points"), stored_points);
        settings.setValue(QStringLiteral("order"), stored_order);
    }
    // The window is built only after the settings are written, so its panel starts from them.
    Window w;
    QCOMPARE(w.panel()->isChecked(), enabled != 0);
    QCOMPARE(w.panel()->point_spinbox->isEnabled(), enabled != 0);
    QCOMPARE(w.panel()->smoothingParameters(), std::make_pair(points, order));
}

void SmoothingViewTest::steppingPointsDownNeverSmoothsWithTooHighAnOrder() {
    // Three spectra, with row 1 unchecked, so the test can also prove that an unchecked spectrum
    // is never smoothed.
    Window w(3);
    SmoothingView* panel = w.panel();
    w.model()->item(1)->setCheckState(Qt::Unchecked);
    panel->setChecked(true);
    panel->order_spinbox->setValue(9);
    // At the default 20 points, order 9 is allowed as it stands.
    QCOMPARE(panel->smoothingParameters(), std::make_pair(20, 9));

    // After every notification the checked spectra carry, and their curves show, the smoothing
    // of the panel's current points and order, and that pair is a valid one.
    QStringList faults;
    // The pair seen at the latest notification; before_order_change checks that smoothed data
    // still matches it.
    std::pair<int, int> last = panel->smoothingParameters();
    const auto observe = [&] {
        last = panel->smoothingParameters();
        const auto [points, order] = last;
        // The pair must keep 1 <= order < points.
        if (order < 1 || order >= points)
            faults << QStringLiteral("order %1 with %2 points").arg(order).arg(points);
        // Both the stored smoothed data and the plotted curve must equal a fresh smoothing of the
        // raw data.
        for (int row : w.workspace()->getCheckedListIndices()) {
            const auto spectrum = w.workspace()->getSpectrum(row);
            const QVector<double> expected = SavitzkyGolay::smooth(spectrum->data(), points, order);
            if (spectrum->smoothed_data() != expected || w.curve(row) != expected)
                faults << QStringLiteral("row %1 not smoothed with %2/%3")
                              .arg(row)
                              .arg(points)
                              .arg(order);
        }
    };
    connect(panel->point_spinbox, QOverload<int>::of(&QSpinBox::valueChanged), this, observe);
    connect(panel->order_spinbox, QOverload<int>::of(&QSpinBox::valueChanged), this, observe);
    // The order box shows a lowered order before it notifies anyone: at that moment nothing may
    // have smoothed yet with the new points and the old, too high, order.
    const auto before_order_change = [&] {
        for (int row : w.workspace()->getCheckedListIndices()) {
            const auto spectrum = w.workspace()->getSpectrum(row);
            if (spectrum->smoothed_data() !=
                SavitzkyGolay::smooth(spectrum->data(), last.first, last.second))
                faults << QStringLiteral("row %1 smoothed before the order was lowered").arg(row);
        }
    };
    // Hooked to the line edit inside the order box, whose text changes ahead of the box's value
    // notification.
    connect(panel->order_spinbox->findChild<QLineEdit*>(), &QLineEdit::textChanged, this,
            before_order_change);

    panel->show();
    QVERIFY(QTest::qWaitForWindowExposed(panel));
    panel->point_spinbox->setFocus();
    // From 19 down to 10 points the order stays 9. From 9 downward it is pulled to points - 1, so
    // 9 points give order 8 and 5 points give order 4.
    for (int points = 19; points >= 5; --points) {
        QTest::keyClick(panel->point_spinbox, Qt::Key_Down);
        QCOMPARE(panel->smoothingParameters(), std::make_pair(points, std::min(points - 1, 9)));
    }
    QCOMPARE(faults, QStringList());
    // The unchecked spectrum was never smoothed.
    QVERIFY(!w.workspace()->getSpectrum(1)->smoothed_data());
}

void SmoothingViewTest::switchingOffRedrawsPlainValues() {
    Window w(2);
    SmoothingView* panel = w.panel();
    panel->setChecked(true);
    // 7 points with order 2 is a valid pair, so the smoothing takes effect at once.
    panel->point_spinbox->setValue(7);
    panel->order_spinbox->setValue(2);
    QList<QVector<double>> smoothed;
    for (int row = 0; row < 2; ++row) {
        const auto spectrum = w.workspace()->getSpectrum(row);
        QVERIFY(spectrum->smoothed_data());
        QCOMPARE(w.curve(row), *spectrum->smoothed_data());
        // The smoothing must really change the curve; otherwise the comparisons after switching
        // off would prove nothing.
        QVERIFY(w.curve(row) != spectrum->data());
        smoothed << *spectrum->smoothed_data();
    }

    panel->setChecked(false);
    for (int row = 0; row < 2; ++row) {
        const auto spectrum = w.workspace()->getSpectrum(row);
        QCOMPARE(w.curve(row), spectrum->data());
        // Switching off redraws the raw data but leaves the stored smoothed values as they were.
        QCOMPARE(spectrum->smoothed_data(), std::optional<QVector<double>>(smoothed.at(row)));
    }
    // Changing the points while off smooths nothing again.
    panel->point_spinbox->setValue(11);
    QCOMPARE(w.workspace()->getSpectrum(0)->smoothed_data(),
             std::optional<QVector<double>>(smoothed.at(0)));
    QCOMPARE(w.curve(0), w.workspace()->getSpectrum(0)->data());
}

void SmoothingViewTest::withoutCheckedRowsNoCurveChanges() {
    Window w(2);
    SmoothingView* panel = w.panel();
    // The panel is switched on while both rows are still checked, and only then are the rows
    // unchecked.
    panel->setChecked(true);
    for (int row = 0; row < 2; ++row)
        w.model()->item(row)->setCheckState(Qt::Unchecked);
    const QVector<double> before0 = w.curve(0);
    const QVector<double> before1 = w.curve(1);
    // A copy of the optional smoothed data, to show the change below leaves it alone.
    const auto copy = w.workspace()->getSpectrum(0)->smoothed_data();

    panel->point_spinbox->setValue(9);
    QCOMPARE(w.curve(0), before0);
    QCOMPARE(w.curve(1), before1);
    QCOMPARE(w.workspace()->getSpectrum(0)->smoothed_data(), copy);

    // Checking a row again smooths it with the current setting.
    w.model()->item(0)->setCheckState(Qt::Checked);
    const auto spectrum = w.workspace()->getSpectrum(0);
    // 9 points from above, with the default order 2.
    QCOMPARE(w.curve(0), SavitzkyGolay::smooth(spectrum->data(), 9, 2));
}

// A picture for a look by eye, taken only when QUORIX_SCREENSHOTS names a folder.
void SmoothingViewTest::screenshot() {
    // An unset variable also gives an empty string, so the test skips.
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    SmoothingView view;
    view.setChecked(true);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // grab renders the widget into a pixmap, and save reports whether the file was written.
    QVERIFY(view.grab().save(QDir(folder).filePath(QStringLiteral("smoothing_view.png"))));
}

QTEST_MAIN(SmoothingViewTest)

#include "SmoothingViewTest.moc"
