/*
 * Tests the calibration history dialog against four fixed rows, opened with row 1 chosen, in two
 * ways. The first drives the dialog from the keyboard alone and checks how it finishes and which
 * row it reports. The second measures that every column's widest text and heading fit inside the
 * visible list, that the list needs no scroll bar, that the window stays within bounds, and how
 * the OK button behaves. Both tests show the dialog and wait for it to be exposed before they read
 * focus or geometry.
 */
#include "views/CalibrationHistoryDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QtTest>

#include <vector>

namespace {

// Four rows of texts shared by both tests. Each dialog is opened on index 1, so Up reaches 0, and
// two Downs or End reach 3, the last row.
const QVector<CalibrationHistoryDialog::Row> ROWS{
    {QStringLiteral("2026-03-21 08:05"),
     QStringLiteral("Neon lamp"),
     QStringLiteral("0.004 nm"),
     QStringLiteral("19"),
     QStringLiteral("327.931, 0.189202, 2.69408e-06, 4.84487e-11"),
     {}},
    {QStringLiteral("2026-02-03 16:45"),
     QStringLiteral("Restore Previous"),
     QStringLiteral("—"),
     QStringLiteral("—"),
     QStringLiteral("327.897, 0.189202, 2.69408e-06, 4.84487e-11"),
     {}},
    {QStringLiteral("2026-01-12 09:14"),
     QStringLiteral("Mercury-Argon lamp"),
     QStringLiteral("0.004 nm"),
     QStringLiteral("28"),
     QStringLiteral("327.897, 0.189202, 2.69408e-06, 4.84487e-11"),
     {}},
    {QStringLiteral("before 2026-01-12 09:14"),
     QStringLiteral("as the device held it"),
     QStringLiteral("—"),
     QStringLiteral("—"),
     QStringLiteral("300, 0.2, 0, 0, 0"),
     {}},
};

} // namespace

// Restore Previous's list: used with the keyboard alone, and every column readable.
class CalibrationHistoryDialogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theKeyboardChoosesOrCancels();
    void everyColumnIsReadable();
};

void CalibrationHistoryDialogTest::theKeyboardChoosesOrCancels() {
    // The label tags each failure message, the keys are clicked in order, result is the code
    // finished() must carry, and row is the chosenRow expected on acceptance; the -1 of the
    // rejected cases is never compared.
    const struct {
        const char* label;
        std::vector<Qt::Key> keys;
        int result;
        int row;
    } cases[] = {
        {"Enter takes the row offered", {Qt::Key_Return}, QDialog::Accepted, 1},
        {"keypad Enter too", {Qt::Key_Enter}, QDialog::Accepted, 1},
        {"Down, Down, Enter", {Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}, QDialog::Accepted, 3},
        {"Up, Enter", {Qt::Key_Up, Qt::Key_Return}, QDialog::Accepted, 0},
        {"End, Enter", {Qt::Key_End, Qt::Key_Return}, QDialog::Accepted, 3},
        {"Esc", {Qt::Key_Escape}, QDialog::Rejected, -1},
        {"Down, then Esc", {Qt::Key_Down, Qt::Key_Escape}, QDialog::Rejected, -1},
    };
    for (const auto& c : cases) {
        // A fresh dialog for each case, so every case starts from row 1 chosen with the list
        // focused, whatever the previous case left.
        CalibrationHistoryDialog dialog(QStringLiteral("Calibrations of this unit."), ROWS, 1);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.chosenRow(), 1);
        QVERIFY2(dialog.history_list->hasFocus(), c.label);
        // The spy is made after the dialog is shown, so it counts only what the key presses cause;
        // exactly one emission means the dialog finished once.
        QSignalSpy finished(&dialog, &QDialog::finished);
        // Keys go to whichever widget holds focus at each click, as a real keyboard would, not
        // always to the list.
        for (const Qt::Key key : c.keys)
            QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY2(finished.size() == 1, c.label);
        QVERIFY2(finished.first().first().toInt() == c.result, c.label);
        if (c.result == QDialog::Accepted)
            QVERIFY2(dialog.chosenRow() == c.row,
                     qPrintable(QStringLiteral("%1: row %2").arg(c.label).arg(dialog.chosenRow())));
    }
}

void CalibrationHistoryDialogTest::everyColumnIsReadable() {
    CalibrationHistoryDialog dialog(QStringLiteral("Calibrations of this unit."), ROWS, 1);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* list = dialog.history_list;
    // No column cuts its widest text or its heading, and the list shows every row without
    // scrolling; the window stays a dialog's size.
    const QFontMetrics metrics = list->fontMetrics();
    // For each column, widest starts at the heading's width in the header's font and grows to the
    // widest item text in the list's font.
    for (int column = 0; column < list->columnCount(); ++column) {
        int widest =
            list->header()->fontMetrics().horizontalAdvance(list->headerItem()->text(column));
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            widest =
                std::max(widest, metrics.horizontalAdvance(list->topLevelItem(row)->text(column)));
        // Within the part of the list that is seen.
        const int shown =
            std::min(list->columnWidth(column),
                     list->viewport()->width() - list->header()->sectionViewportPosition(column));
        // A column reaching past the viewport counts only its visible part: a 300-pixel column
        // starting at 500 in a 700-pixel viewport counts as 200.
        QVERIFY2(
            shown >= widest,
            qPrintable(QStringLiteral("column %1: %2 < %3").arg(column).arg(shown).arg(widest)));
    }
    // All four rows fit in the list's height.
    QCOMPARE(list->verticalScrollBar()->isVisible(), false);
    QVERIFY2(dialog.width() >= 640 && dialog.width() <= 1100,
             qPrintable(QString::number(dialog.width())));
    // OK being the default button is what makes Return and keypad Enter accept in the keyboard
    // test.
    QVERIFY(dialog.buttons->button(QDialogButtonBox::Ok)->isDefault());
    // Without a row there is nothing to write back.
    list->clearSelection();
    QVERIFY(!dialog.buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

// Creates the application and runs the private slots in their declaration order.
QTEST_MAIN(CalibrationHistoryDialogTest)
#include "CalibrationHistoryDialogTest.moc"
