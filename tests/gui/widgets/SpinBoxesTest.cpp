/*
 * Exercises three spin boxes through their public slots and through simulated keys. A
 * DoubleSpinBox refuses values inside an open interval by jumping to one of its ends, and
 * BoundedDoubleSpinBox and BoundedSpinBox clamp typed values into their range. Each data function
 * feeds rows into the slot of the same name through QFETCH. makeDelayBox builds the box each
 * double test starts from, and typeAndFinish replaces the number and ends the edit. The typing
 * rows rely on keyboard tracking, so the value is judged after each key and again when the edit
 * ends.
 */
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/BoundedSpinBox.h"
#include "widgets/DoubleSpinBox.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {

// How a typed edit is finished.
enum class Finish { Return, FocusOut };

// Replaces the number part of the box's text by typing, then ends the edit.
void typeAndFinish(QAbstractSpinBox& box, const QString& keys, Finish finish) {
    box.selectAll(); // selects the number between prefix and suffix
    QTest::keyClicks(&box, keys);
    if (finish == Finish::Return) {
        QTest::keyClick(&box, Qt::Key_Return);
    } else {
        // The focus-out event is sent straight to the box, so the edit ends without showing a
        // window or moving real focus.
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(&box, &out);
    }
}

// A delay box as the main window uses it: 0 to 1 s excluded.
std::unique_ptr<DoubleSpinBox> makeDelayBox(double held) {
    // The pair is the refused interval: the data rows show that 0 and 1 themselves are kept and
    // only values strictly between them jump.
    auto box = std::make_unique<DoubleSpinBox>(std::make_pair(0.0, 1.0));
    box->setDecimals(2);
    // The range is set before the value, so the held value is checked against 0 to 1000 and not
    // against the default range.
    box->setRange(0.0, 1000.0);
    box->setSingleStep(0.1);
    box->setValue(held);
    return box;
}

} // namespace

// The enum must be known to QMetaType so that addColumn<Finish> and QFETCH can carry it in the
// test table.
Q_DECLARE_METATYPE(Finish)

class SpinBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void doubleCheckValue_data();
    void doubleCheckValue();
    void doubleStepBy_data();
    void doubleStepBy();
    void doubleTyping_data();
    void doubleTyping();
    void doubleTypingJumpsWhileTyping();

    void boundedTyping_data();
    void boundedTyping();
};

// checkValue decides between the two ends by comparing with the held value. With held 0, the value
// 0.4 is above it and becomes 1. With held 5, it is below and becomes 0. A value equal to the held
// one also goes to 0, so only a strictly higher value picks the high end.
void SpinBoxesTest::doubleCheckValue_data() {
    QTest::addColumn<double>("held");
    QTest::addColumn<double>("proposed");
    QTest::addColumn<double>("expected");

    QTest::newRow("inside, above held") << 0.0 << 0.4 << 1.0;
    QTest::newRow("inside, below held") << 5.0 << 0.4 << 0.0;
    QTest::newRow("inside, equal to held") << 0.5 << 0.5 << 0.0;
    QTest::newRow("low bound allowed") << 5.0 << 0.0 << 0.0;
    QTest::newRow("high bound allowed") << 0.0 << 1.0 << 1.0;
    // A value outside the interval comes back unchanged, even though it is far from the held
    // value.
    QTest::newRow("outside above") << 0.0 << 2.5 << 2.5;
}

void SpinBoxesTest::doubleCheckValue() {
    QFETCH(double, held);
    QFETCH(double, proposed);
    QFETCH(double, expected);

    auto box = makeDelayBox(held);
    QCOMPARE(box->checkValue(proposed), expected);
}

// The step is 0.1. In the row with held 1.5 and -6 steps, the target is 1.5 - 0.6 = 0.9, which is
// inside the interval and below the held value, so the result is 0.0.
void SpinBoxesTest::doubleStepBy_data() {
    QTest::addColumn<double>("held");
    QTest::addColumn<int>("steps");
    QTest::addColumn<double>("expected");

    QTest::newRow("up from low jumps to high") << 0.0 << 1 << 1.0;
    QTest::newRow("down from high jumps to low") << 1.0 << -1 << 0.0;
    QTest::newRow("up from high steps normally") << 1.0 << 1 << 1.1;
    QTest::newRow("several down into interval") << 1.5 << -6 << 0.0;
    // 0.0 - 0.1 falls below the range minimum 0, so the range clamps it and the interval never
    // sees it.
    QTest::newRow("down past minimum clamps") << 0.0 << -1 << 0.0;
    // 2.0 - 0.3 = 1.7 lies beyond the interval, so no jump happens.
    QTest::newRow("outside interval steps normally") << 2.0 << -3 << 1.7;
}

void SpinBoxesTest::doubleStepBy() {
    QFETCH(double, held);
    QFETCH(int, steps);
    QFETCH(double, expected);

    auto box = makeDelayBox(held);
    box->stepBy(steps);
    QCOMPARE(box->value(), expected);
}

// Each row types keys over the selected number and ends the edit, then checks the final value,
// which may differ from the value while typing.
void SpinBoxesTest::doubleTyping_data() {
    QTest::addColumn<double>("held");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<Finish>("finish");
    QTest::addColumn<double>("expected");

    // At "4" the text 0.4 is judged against the held 0 (jump to 1); at Return against 1 (to 0).
    QTest::newRow("0.4 from 0") << 0.0 << "0.4" << Finish::Return << 0.0;
    QTest::newRow("0.4 from 0, focus out") << 0.0 << "0.4" << Finish::FocusOut << 0.0;
    // ".5" is below the held 5 (to 0); at Return it is above the held 0 (to 1).
    QTest::newRow(".5 from 5") << 5.0 << ".5" << Finish::Return << 1.0;
    // Typing "1" reaches the high bound itself, which is allowed and stays 1 at Return.
    QTest::newRow("high bound as typed") << 0.0 << "1" << Finish::Return << 1.0;
    QTest::newRow("low bound as typed") << 5.0 << "0" << Finish::Return << 0.0;
    // Along the way "1" and "1." both read as 1, and "1.5" is outside the interval, so every stage
    // keeps the typed value.
    QTest::newRow("outside the interval") << 0.0 << "1.5" << Finish::Return << 1.5;
}

void SpinBoxesTest::doubleTyping() {
    QFETCH(double, held);
    QFETCH(QString, keys);
    QFETCH(Finish, finish);
    QFETCH(double, expected);

    auto box = makeDelayBox(held);
    // Without keyboard tracking the intermediate jump would not happen, and the expectations about
    // judging against the held value would no longer hold.
    QVERIFY(box->keyboardTracking());
    typeAndFinish(*box, keys, finish);
    QCOMPARE(box->value(), expected);
}

// Traces the signals from held 0. "0" and "0." read as 0, the held value, so they emit nothing.
// "0.4" jumps to 1 and emits. Return re-reads 0.4 against the held 1 and emits 0.
void SpinBoxesTest::doubleTypingJumpsWhileTyping() {
    auto box = makeDelayBox(0.0);
    QSignalSpy changes(box.get(), qOverload<double>(&QDoubleSpinBox::valueChanged));

    box->selectAll();
    QTest::keyClicks(box.get(), QStringLiteral("0.4"));
    QCOMPARE(box->value(), 1.0);
    QTest::keyClick(box.get(), Qt::Key_Return);

    QCOMPARE(changes.count(), 2);
    QCOMPARE(changes.at(0).at(0).toDouble(), 1.0);
    QCOMPARE(changes.at(1).at(0).toDouble(), 0.0);
}

// Rows cover a real box with range 0.05 to 10000 and two decimals, and an integer box with range 2
// to 100. Some rows have a prefix or suffix, so a typed value outside the range must come out
// clamped rather than refused.
void SpinBoxesTest::boundedTyping_data() {
    QTest::addColumn<bool>("integer");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<double>("held");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<Finish>("finish");
    QTest::addColumn<double>("expected");

    const QString none;
    // Real box: range 0.05 to 10000, 2 decimals (the integration time box).
    QTest::newRow("real below minimum")
        << false << none << none << 1.0 << "0.01" << Finish::Return << 0.05;
    QTest::newRow("real above maximum")
        << false << none << none << 1.0 << "20000" << Finish::Return << 10000.0;
    QTest::newRow("real above maximum, focus out")
        << false << none << none << 1.0 << "20000" << Finish::FocusOut << 10000.0;
    QTest::newRow("real in range")
        << false << none << none << 1.0 << "12.5" << Finish::Return << 12.5;
    // With two decimals the third decimal key is refused, so the text stays "5.12".
    QTest::newRow("real too many decimals refused")
        << false << none << none << 1.0 << "5.123" << Finish::Return << 5.12;
    // The letters do not form a number, so the held 7 is kept.
    QTest::newRow("real not a number keeps previous")
        << false << none << none << 7.0 << "abc" << Finish::Return << 7.0;
    // The backspace erases the selected number, and Return on the empty text leaves the value at
    // 7.
    QTest::newRow("real emptied keeps previous")
        << false << none << none << 7.0 << "\b" << Finish::Return << 7.0;
    QTest::newRow("real with affixes, below") << false << "t = "
                                              << " ms" << 1.0 << "0.01" << Finish::Return << 0.05;
    QTest::newRow("real with affixes, above")
        << false << "t = "
        << " ms" << 1.0 << "20000" << Finish::Return << 10000.0;

    // Integer box: range 2 to 100 (the smoothing boxes).
    QTest::newRow("integer above maximum")
        << true << none << none << 50.0 << "150" << Finish::Return << 100.0;
    // 1 is below the minimum 2, so it is clamped up to 2.
    QTest::newRow("integer below minimum")
        << true << none << none << 50.0 << "1" << Finish::Return << 2.0;
    QTest::newRow("integer below minimum, focus out")
        << true << none << none << 50.0 << "1" << Finish::FocusOut << 2.0;
    QTest::newRow("integer in range")
        << true << none << none << 50.0 << "42" << Finish::Return << 42.0;
    QTest::newRow("integer emptied keeps previous")
        << true << none << none << 50.0 << "\b" << Finish::Return << 50.0;
    QTest::newRow("integer with suffix, above")
        << true << none << " pts" << 50.0 << "150" << Finish::Return << 100.0;
    QTest::newRow("integer with prefix, below")
        << true << "n=" << none << 50.0 << "1" << Finish::Return << 2.0;
}

void SpinBoxesTest::boundedTyping() {
    QFETCH(bool, integer);
    QFETCH(QString, prefix);
    QFETCH(QString, suffix);
    QFETCH(double, held);
    QFETCH(QString, keys);
    QFETCH(Finish, finish);
    QFETCH(double, expected);

    // Both kinds are held as QAbstractSpinBox, so typeAndFinish and text() serve either one.
    std::unique_ptr<QAbstractSpinBox> box;
    if (integer) {
        auto* b = new BoundedSpinBox;
        b->setRange(2, 100);
        b->setPrefix(prefix);
        b->setSuffix(suffix);
        // BoundedSpinBox takes whole numbers, so the double column is truncated to int.
        b->setValue(static_cast<int>(held));
        box.reset(b);
    } else {
        auto* b = new BoundedDoubleSpinBox;
        b->setDecimals(2);
        b->setRange(0.05, 10000.0);
        b->setPrefix(prefix);
        b->setSuffix(suffix);
        b->setValue(held);
        box.reset(b);
    }

    typeAndFinish(*box, keys, finish);
    // The base class has no value() getter, so the value is read through the Qt property; this
    // works for either box.
    QCOMPARE(box->property("value").toDouble(), expected);
    // The shown text is the clamped value between the same prefix and suffix.
    const QString text = box->text();
    QVERIFY2(text.startsWith(prefix) && text.endsWith(suffix), qPrintable(text));
}

QTEST_MAIN(SpinBoxesTest)
#include "SpinBoxesTest.moc"
