/*
 * Tests ToggleSwitch, a checkable button whose handle position is exposed as an integer offset and
 * moved by a child QPropertyAnimation on the "offset" property. The tests show that setChecked and
 * key presses place the handle at once, while a mouse click runs the animation. A resize moves a
 * checked handle to the new right end. Painting is checked by rendering the widget with grab() and
 * reading single pixels, and the colours follow the application palette only after updateTheme().
 */
#include "widgets/ToggleSwitch.h"

#include <QApplication>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QtTest>
#include <algorithm>

namespace {

// Finds the animation through the widget's children and returns the one that drives "offset" on
// this toggle, or null if there is none.
QPropertyAnimation* offsetAnimation(const ToggleSwitch& toggle) {
    for (auto* animation : toggle.findChildren<QPropertyAnimation*>()) {
        if (animation->propertyName() == "offset" && animation->targetObject() == &toggle)
            return animation;
    }
    return nullptr;
}

// grab() renders the widget into a pixmap even when it is not shown, so the pixel tests need no
// window.
QRgb pixel(ToggleSwitch& toggle, int x, int y) {
    return toggle.grab().toImage().pixel(x, y);
}

} // namespace

class ToggleSwitchTest : public QObject {
    Q_OBJECT

private slots:
    void geometry_data();
    void geometry();
    void setCheckedDoesNotAnimate();
    void keyboardToggleMovesHandleAtOnce();
    void mouseClickAnimates();
    void resizeMovesHandleToEnd();
    void painting_data();
    void painting();
    void coloursFollowPaletteOnlyAfterUpdateTheme();
};

// In every row the off offset equals max(track, handle) and the on offset is the width minus that
// value. For example, the default hint width 40 minus 10 gives 30. The height is twice the larger
// radius.
void ToggleSwitchTest::geometry_data() {
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("handle");
    QTest::addColumn<QSize>("hint");
    QTest::addColumn<int>("offOffset");
    QTest::addColumn<int>("onOffset");

    QTest::newRow("default") << 10 << 8 << QSize(40, 20) << 10 << 30;
    // Margin 2, base offset 10.
    QTest::newRow("handle larger than track") << 8 << 10 << QSize(36, 20) << 10 << 26;
    QTest::newRow("equal radii") << 6 << 6 << QSize(24, 12) << 6 << 18;
}

void ToggleSwitchTest::geometry() {
    QFETCH(int, track);
    QFETCH(int, handle);
    QFETCH(QSize, hint);
    QFETCH(int, offOffset);
    QFETCH(int, onOffset);

    ToggleSwitch toggle(nullptr, track, handle);
    QCOMPARE(toggle.sizeHint(), hint);
    QCOMPARE(toggle.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(toggle.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QVERIFY(toggle.isCheckable());

    // The widget is resized to its hint first, because the on offset depends on the width, as the
    // resize test shows.
    toggle.resize(toggle.sizeHint());
    QCOMPARE(toggle.offset(), offOffset);
    toggle.setChecked(true);
    QCOMPARE(toggle.offset(), onOffset);
    toggle.setChecked(false);
    QCOMPARE(toggle.offset(), offOffset);
}

void ToggleSwitchTest::setCheckedDoesNotAnimate() {
    ToggleSwitch toggle;
    toggle.resize(toggle.sizeHint());
    QPropertyAnimation* animation = offsetAnimation(toggle);
    QVERIFY(animation);

    toggle.setChecked(true);
    QVERIFY(toggle.isChecked());
    QCOMPARE(toggle.offset(), 30);
    // The animation exists but stays stopped, because the offset was set directly.
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
}

void ToggleSwitchTest::keyboardToggleMovesHandleAtOnce() {
    ToggleSwitch toggle;
    toggle.resize(toggle.sizeHint());
    QPropertyAnimation* animation = offsetAnimation(toggle);
    QVERIFY(animation);

    // Space toggles the button like a click, but the handle jumps to 30 without animating.
    QTest::keyClick(&toggle, Qt::Key_Space);
    QVERIFY(toggle.isChecked());
    QCOMPARE(toggle.offset(), 30);
    QCOMPARE(animation->state(), QAbstractAnimation::Stopped);
}

void ToggleSwitchTest::mouseClickAnimates() {
    ToggleSwitch toggle;
    toggle.resize(toggle.sizeHint());
    // The window is shown and exposed so that the click reaches the widget and the animation timer
    // can run.
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    QPropertyAnimation* animation = offsetAnimation(toggle);
    QVERIFY(animation);

    QTest::mouseClick(&toggle, Qt::LeftButton);
    QVERIFY(toggle.isChecked());
    // The handle starts where it was and slides to the new end.
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    QCOMPARE(animation->duration(), 120);
    // The start value is the handle's old position, 10. The end is the new end, 30, taken from the
    // default geometry.
    QCOMPARE(animation->startValue().toInt(), 10);
    QCOMPARE(animation->endValue().toInt(), 30);
    // Right after the click the animation has not advanced yet, so the offset is still the start
    // value.
    QCOMPARE(toggle.offset(), 10);
    // QTRY_COMPARE spins the event loop until the 120 ms animation has carried the offset to its
    // end.
    QTRY_COMPARE(toggle.offset(), 30);
    QTRY_COMPARE(animation->state(), QAbstractAnimation::Stopped);

    // The second click animates the other way, back to the off offset 10.
    QTest::mouseClick(&toggle, Qt::LeftButton);
    QVERIFY(!toggle.isChecked());
    QCOMPARE(animation->state(), QAbstractAnimation::Running);
    QTRY_COMPARE(toggle.offset(), 10);
}

void ToggleSwitchTest::resizeMovesHandleToEnd() {
    ToggleSwitch toggle;
    toggle.resize(toggle.sizeHint());
    toggle.setChecked(true);
    toggle.show();
    QVERIFY(QTest::qWaitForWindowExposed(&toggle));
    QCOMPARE(toggle.offset(), 30);

    // The new width 60 minus the base 10 gives 50. The resize reaches a shown widget through its
    // event, so the check polls until the offset follows.
    toggle.resize(60, 20);
    QTRY_COMPARE(toggle.offset(), 50);
}

// Each row gives the colour expected at the handle centre and, where checked, at the far end of
// the track, for a size, state and enabled flag.
void ToggleSwitchTest::painting_data() {
    QTest::addColumn<int>("track");
    QTest::addColumn<int>("handle");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QColor>("handleColour");
    QTest::addColumn<QColor>("trackColour"); // invalid: the track is translucent, not checked

    const QPalette p = QApplication::palette();
    const QColor translucent;
    // When off with the default radii, the handle is drawn in the text colour on a dark track.
    // When on, it uses highlightedText on a highlight track.
    QTest::newRow("default, off") << 10 << 8 << false << true << p.text().color()
                                  << p.dark().color();
    QTest::newRow("default, on") << 10 << 8 << true << true << p.highlightedText().color()
                                 << p.highlight().color();
    // When the handle is larger than the track, a checked handle takes the highlight colour
    // itself.
    QTest::newRow("large handle, off")
        << 8 << 10 << false << true << p.text().color() << translucent;
    QTest::newRow("large handle, on")
        << 8 << 10 << true << true << p.highlight().color() << translucent;
    // A disabled toggle draws its handle in the mid colour whatever its state.
    QTest::newRow("disabled") << 10 << 8 << true << false << p.mid().color() << translucent;
}

void ToggleSwitchTest::painting() {
    QFETCH(int, track);
    QFETCH(int, handle);
    QFETCH(bool, checked);
    QFETCH(bool, enabled);
    QFETCH(QColor, handleColour);
    QFETCH(QColor, trackColour);

    ToggleSwitch toggle(nullptr, track, handle);
    toggle.resize(toggle.sizeHint());
    toggle.setChecked(checked);
    toggle.setEnabled(enabled);

    // The handle centre sits at (offset, base), because the vertical centre is the larger radius.
    const int base = std::max(track, handle);
    const int handleX = toggle.offset();
    QCOMPARE(pixel(toggle, handleX, base), handleColour.rgb());
    // An invalid colour in the row means the track pixel is not checked.
    if (trackColour.isValid()) {
        // The opposite end of the track, away from the handle.
        const int trackX = checked ? base : toggle.width() - base;
        QCOMPARE(pixel(toggle, trackX, base), trackColour.rgb());
    }
}

// Colours are taken from the palette when the toggle is built or themed, so changing the
// application palette alone leaves the painting as it was.
void ToggleSwitchTest::coloursFollowPaletteOnlyAfterUpdateTheme() {
    const QPalette original = QApplication::palette();
    const QColor oldHighlight = original.highlight().color();
    const QColor newHighlight(255, 0, 255);
    QVERIFY(oldHighlight != newHighlight);

    ToggleSwitch toggle;
    toggle.resize(toggle.sizeHint());
    toggle.setChecked(true); // the track at x = 10 is the highlight colour

    QPalette changed = original;
    changed.setColor(QPalette::Highlight, newHighlight);
    QApplication::setPalette(changed);
    // The guard restores the application palette even when a failing QCOMPARE returns early, so
    // later tests see the original colours.
    const auto restore = qScopeGuard([&original] { QApplication::setPalette(original); });

    // The track end at (10, 10) still shows the old highlight until updateTheme() is called.
    QCOMPARE(pixel(toggle, 10, 10), oldHighlight.rgb());
    toggle.updateTheme();
    QCOMPARE(pixel(toggle, 10, 10), newHighlight.rgb());
}

QTEST_MAIN(ToggleSwitchTest)
#include "ToggleSwitchTest.moc"
