/*
 * Each slot builds one small widget on its own and checks what it shows, accepts or emits.
 * Data-driven slots take their rows from the matching _data function. No state is shared between
 * slots. Several checks type real keys or open a real popup, so those widgets must be shown or
 * focused as a user would use them.
 */
#include "widgets/ComboBox.h"
#include "widgets/CurrentSpinBox.h"
#include "widgets/DataTable.h"
#include "widgets/MessageText.h"
#include "widgets/OSRComboBox.h"
#include "widgets/PassFailCell.h"
#include "widgets/RunnerProgress.h"
#include "widgets/SaveLineEdit.h"
#include "widgets/SerialSpin.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextCursor>
#include <QValidator>
#include <QtTest>
#include <memory>

class SmallWidgetsTest : public QObject {
    Q_OBJECT

private slots:
    void runnerProgressText_data();
    void runnerProgressText();
    void comboBoxAnnouncesPopupBeforeOpening();
    void saveLineEditRefusesForbiddenCharacters_data();
    void saveLineEditRefusesForbiddenCharacters();
    void messageTextColours_data();
    void messageTextColours();
    void messageTextAppendsParagraphs();
    void serialSpinText_data();
    void serialSpinText();
    void serialSpinTyping();
    void currentSpinBoxRanges_data();
    void currentSpinBoxRanges();
    void osrComboBoxChoices();
    void passFailCell_data();
    void passFailCell();
    void dataTableShape_data();
    void dataTableShape();
};

void SmallWidgetsTest::runnerProgressText_data() {
    QTest::addColumn<int>("steps");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("calibration") << 5 << "Calibrating..." << 2 << "Calibrating...";
    // An empty text with value 3 of 6 steps makes the bar fall back to a percentage, 3 / 6 = 50%.
    QTest::newRow("percentage without text") << 6 << QString() << 3 << "50%";
}

void SmallWidgetsTest::runnerProgressText() {
    QFETCH(int, steps);
    QFETCH(QString, text);
    QFETCH(int, value);
    QFETCH(QString, shown);

    RunnerProgress bar(nullptr, steps, text);
    bar.setValue(value);
    QCOMPARE(bar.maximum(), steps);
    QCOMPARE(bar.text(), shown);
    QVERIFY(bar.alignment() & Qt::AlignHCenter);
}

void SmallWidgetsTest::comboBoxAnnouncesPopupBeforeOpening() {
    ComboBox box;
    box.addItem(QStringLiteral("old"));
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));

    // Starts as true so the later check fails if the handler never ran.
    bool popupVisibleAtSignal = true;
    // The handler refills the list during the signal, so the test proves that the signal fires
    // before the popup appears and that the refilled list is what opens.
    connect(&box, &ComboBox::popupAboutToBeShown, this, [&] {
        popupVisibleAtSignal = box.view()->isVisible();
        box.clear();
        box.addItems({QStringLiteral("COM1"), QStringLiteral("COM2")});
    });
    // The spy is connected after the handler and must see exactly one emission for one
    // showPopup().
    QSignalSpy spy(&box, &ComboBox::popupAboutToBeShown);

    box.showPopup();
    QCOMPARE(spy.count(), 1);
    QVERIFY(!popupVisibleAtSignal);
    // QTRY waits, because the popup may become visible only after events are processed.
    QTRY_VERIFY(box.view()->isVisible());
    // The list the user sees is the refilled one.
    QCOMPARE(box.view()->model()->rowCount(), 2);
    QCOMPARE(box.view()->model()->index(1, 0).data().toString(), QStringLiteral("COM2"));
    box.hidePopup();
}

void SmallWidgetsTest::saveLineEditRefusesForbiddenCharacters_data() {
    QTest::addColumn<QString>("character");

    // One row per forbidden character, each row named by the character itself.
    for (const QChar c : QStringLiteral("\\/:*?\"<>|"))
        QTest::newRow(qPrintable(QString(c))) << QString(c);
}

void SmallWidgetsTest::saveLineEditRefusesForbiddenCharacters() {
    QFETCH(QString, character);

    SaveLineEdit edit;
    QString text = QStringLiteral("ab") + character + QStringLiteral("cd");
    int pos = 0;
    // The validator rejects the whole string outright rather than reporting it as Intermediate.
    QCOMPARE(edit.validator()->validate(text, pos), QValidator::Invalid);

    // Typed key by key, the forbidden character is dropped and the rest stays, and the tooltip
    // names the refused character.
    QTest::keyClicks(&edit, QStringLiteral("ab") + character + QStringLiteral("cd"));
    QCOMPARE(edit.text(), QStringLiteral("abcd"));
    QVERIFY(edit.toolTip().contains(character));

    // Spaces, dashes, parentheses and dots must all pass.
    QString allowed = QStringLiteral("Spectrum 1 -- 2024-01-02 (copy).csv");
    QCOMPARE(edit.validator()->validate(allowed, pos), QValidator::Acceptable);
}

void SmallWidgetsTest::messageTextColours_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QColor>("colour"); // invalid: the ordinary text colour

    QTest::newRow("red") << "r" << QColor(QStringLiteral("#AC1B2C"));
    QTest::newRow("green") << "g" << QColor(QStringLiteral("#009639"));
    QTest::newRow("blue") << "b" << QColor(QStringLiteral("#39499C"));
    // An empty code and an unknown code both leave the ordinary text colour.
    QTest::newRow("none") << QString() << QColor();
    QTest::newRow("unknown code") << "x" << QColor();
}

void SmallWidgetsTest::messageTextColours() {
    QFETCH(QString, code);
    QFETCH(QColor, colour);

    MessageText log;
    QVERIFY(log.isReadOnly());
    // A coloured line before, so that a plain text must not inherit its colour.
    log.addText(QStringLiteral("before"), QStringLiteral("r"));
    log.addText(QStringLiteral("<b>5 > 3 & 2</b>"), code);

    const QTextBlock block = log.document()->lastBlock();
    QCOMPARE(block.text(), QStringLiteral("<b>5 > 3 & 2</b>")); // shown as given, not as markup
    QTextCursor cursor(block);
    // At the end of the block the cursor's char format is that of the last character of the added
    // text.
    cursor.movePosition(QTextCursor::EndOfBlock);
    const QTextCharFormat format = cursor.charFormat();
    if (colour.isValid())
        QCOMPARE(format.foreground().color(), colour);
    else
        QVERIFY(!format.hasProperty(QTextFormat::ForegroundBrush));
}

void SmallWidgetsTest::messageTextAppendsParagraphs() {
    MessageText log;
    log.addText(QStringLiteral("first"));
    log.addText(QStringLiteral("second"), QStringLiteral("g"));
    log.addText(QStringLiteral("third"));
    // Each addText starts a new paragraph whether or not a colour is given, so the plain text is
    // three lines joined by newlines.
    QCOMPARE(log.toPlainText(), QStringLiteral("first\nsecond\nthird"));
}

void SmallWidgetsTest::serialSpinText_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<int>("initnumber");
    QTest::addColumn<QString>("text");

    // The number follows a dash and is zero-padded to four digits.
    QTest::newRow("padded") << "P" << 7 << "P-0007";
    QTest::newRow("four digits") << "QX" << 1234 << "QX-1234";
    QTest::newRow("default first number") << "S" << 1 << "S-0001";
    // Numbers outside 1 to 9999 are clamped, e.g. 12345 shows as 9999 and 0 as 0001.
    QTest::newRow("above range") << "P" << 12345 << "P-9999";
    QTest::newRow("below range") << "P" << 0 << "P-0001";
}

void SmallWidgetsTest::serialSpinText() {
    QFETCH(QString, product);
    QFETCH(int, initnumber);
    QFETCH(QString, text);

    SerialSpin spin(product, initnumber);
    QCOMPARE(spin.text(), text);
}

void SmallWidgetsTest::serialSpinTyping() {
    SerialSpin spin(QStringLiteral("P"), 7);
    // Selecting everything first makes the typed digits replace the whole displayed text.
    spin.selectAll();
    QTest::keyClicks(&spin, QStringLiteral("42"));
    QTest::keyClick(&spin, Qt::Key_Return);
    QCOMPARE(spin.value(), 42);
    // After Return the value 42 is shown again with its prefix and padding.
    QCOMPARE(spin.text(), QStringLiteral("P-0042"));
}

void SmallWidgetsTest::currentSpinBoxRanges_data() {
    QTest::addColumn<int>("irange");
    QTest::addColumn<double>("limit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<double>("value");

    // For each known range 1 to 5 the box spans ±limit and starts at half the limit.
    QTest::newRow("150 mA") << 1 << 150.0 << 2 << 100.0;
    QTest::newRow("20 mA") << 2 << 20.0 << 3 << 10.0;
    QTest::newRow("2 mA") << 3 << 2000.0 << 1 << 1000.0;
    QTest::newRow("200 uA") << 4 << 200.0 << 2 << 100.0;
    QTest::newRow("20 uA") << 5 << 20.0 << 3 << 10.0;
    // Unknown ranges leave the box as built.
    QTest::newRow("unknown 0") << 0 << 150.0 << 2 << 0.0;
    QTest::newRow("unknown 6") << 6 << 150.0 << 2 << 0.0;
}

void SmallWidgetsTest::currentSpinBoxRanges() {
    QFETCH(int, irange);
    QFETCH(double, limit);
    QFETCH(int, decimals);
    QFETCH(double, value);

    CurrentSpinBox box;
    box.setCurrentRange(irange);
    QCOMPARE(box.minimum(), -limit);
    QCOMPARE(box.maximum(), limit);
    QCOMPARE(box.decimals(), decimals);
    QCOMPARE(box.value(), value);
    // The step stays 1 whatever the range.
    QCOMPARE(box.singleStep(), 1.0);
}

void SmallWidgetsTest::osrComboBoxChoices() {
    OSRComboBox box;
    QStringList items;
    for (int i = 0; i < box.count(); ++i)
        items << box.itemText(i);
    QCOMPARE(items,
             QStringList({"128", "256", "512", "1024", "2048", "4096", "8192", "16384", "32768"}));
    // 2048 is the initial selection.
    QCOMPARE(box.currentText(), QStringLiteral("2048"));
}

void SmallWidgetsTest::passFailCell_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("background"); // invalid: no background

    QTest::newRow("pass") << "Pass" << PassFailCell::passColour();
    QTest::newRow("fail") << "Fail" << PassFailCell::failColour();
    QTest::newRow("other text") << "n/a" << QColor();
    // Matching is case-sensitive: "pass" gets no colour.
    QTest::newRow("case matters") << "pass" << QColor();
}

void SmallWidgetsTest::passFailCell() {
    QFETCH(QString, text);
    QFETCH(QColor, background);

    const PassFailCell cell(text);
    QCOMPARE(cell.text(), text);
    QCOMPARE(cell.textAlignment(), int(Qt::AlignCenter));
    if (background.isValid())
        QCOMPARE(cell.background().color(), background);
    else
        QCOMPARE(cell.background().style(), Qt::NoBrush);
}

void SmallWidgetsTest::dataTableShape_data() {
    QTest::addColumn<QStringList>("headers");
    QTest::addColumn<int>("initrows"); // -1: the default
    QTest::addColumn<int>("rows");

    QTest::newRow("default rows") << QStringList({"Wavelength", "Intensity"}) << -1 << 10;
    QTest::newRow("given rows") << QStringList({"Pixel", "Wavelength", "Fit"}) << 3 << 3;
}

void SmallWidgetsTest::dataTableShape() {
    QFETCH(QStringList, headers);
    QFETCH(int, initrows);
    QFETCH(int, rows);

    // Both branches yield unique_ptr<DataTable>. The one-argument constructor is expected to give
    // 10 rows.
    const auto table = initrows < 0 ? std::make_unique<DataTable>(headers)
                                    : std::make_unique<DataTable>(headers, initrows);
    QCOMPARE(table->rowCount(), rows);
    QCOMPARE(table->columnCount(), headers.size());
    for (int column = 0; column < headers.size(); ++column) {
        QCOMPARE(table->horizontalHeaderItem(column)->text(), headers.at(column));
        // Every column stretches to share the width.
        QCOMPARE(table->horizontalHeader()->sectionResizeMode(column), QHeaderView::Stretch);
    }
    QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(table->alternatingRowColors());
}

QTEST_MAIN(SmallWidgetsTest)
#include "SmallWidgetsTest.moc"
