/*
 * Checks TableModel: how one number becomes cell text, which cells and roles carry a value, the
 * five fixed headers, and which signals setColumns and refresh send to attached views. Columns are
 * built from numbers or blanks and handed over as a whole; tests then read the model only through
 * index, data and headerData, as a view would. The last test follows a sequence of updates in
 * which views first hear nothing and are later brought up to date by refresh.
 */
#include "models/TableModel.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

using Columns = TableModel::Columns;
using Column = TableModel::Column;

// Builds a numeric column from a brace list, so a test can write numbers({1.0, 2.0}) inline.
Column numbers(std::initializer_list<double> values) {
    return Column::numbers(QVector<double>(values));
}

// A blank column with the given number of rows; the tests expect its cells to show empty text.
Column emptyTexts(int count) {
    return Column::blank(count);
}

// Collects the display text of every column in one row, left to right, so a whole row can be
// compared at once.
QStringList rowTexts(const TableModel& model, int row) {
    QStringList texts;
    for (int column = 0; column < model.columnCount(); ++column)
        texts << model.index(row, column).data(Qt::DisplayRole).toString();
    return texts;
}

} // namespace

class TableModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // QSignalSpy can only record a signal whose argument types are registered metatypes, and
    // layoutChanged carries a list of persistent indexes and a layout hint.
    void initTestCase() {
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }
    void cellText_data();
    void cellText();
    void columnsShareTheSpectrumsArrays();
    void cellsOfShortAndEmptyColumns();
    void onlyTheDisplayRoleHasValues();
    void headers_data();
    void headers();
    void changesReachTheViewOnlyWhenAsked();
};

// Every case expects exactly two decimals, rounded rather than truncated (2.999 gives 3.00), and
// no exponent even for 1e6.
void TableModelTest::cellText_data() {
    QTest::addColumn<double>("cell");
    QTest::addColumn<QString>("text");

    QTest::newRow("one decimal gets a second") << 532.1 << "532.10";
    QTest::newRow("tiny value") << 0.000012 << "0.00";
    QTest::newRow("rounded, not cut") << 2.999 << "3.00";
    QTest::newRow("negative") << -3.14159 << "-3.14";
    QTest::newRow("large, no exponent") << 1.0e6 << "1000000.00";
    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("whole number") << 7.0 << "7.00";
}

void TableModelTest::cellText() {
    QFETCH(double, cell);
    QFETCH(QString, text);
    QCOMPARE(TableModel::cellText(cell), text);

    // The model shows the same text for the cell.
    const TableModel model(Columns{numbers({cell})});
    QCOMPARE(model.index(0, 0).data().toString(), text);
}

// The table holds the spectrum's arrays themselves, not copies or one object per cell.
void TableModelTest::columnsShareTheSpectrumsArrays() {
    // With 100000 rows, comparing constData pointers shows that the column holds the very buffer
    // of `wavelengths` and not a copy of it.
    const QVector<double> wavelengths(100000, 500.0);
    const TableModel model(Columns{Column::numbers(wavelengths), Column::blank(100000)});
    QCOMPARE(model.rowCount(), 100000);
    QCOMPARE(model.columns().first().values.constData(), wavelengths.constData());
    QCOMPARE(model.index(99999, 0).data().toString(), QStringLiteral("500.00"));
    QCOMPARE(model.index(99999, 1).data().toString(), QString());
}

void TableModelTest::cellsOfShortAndEmptyColumns() {
    // A background spectrum's columns: no intensity, no smoothed copy, a background, no
    // reference.
    const TableModel model(Columns{
        numbers({400.0, 401.5, 403.0}),
        emptyTexts(3),
        emptyTexts(3),
        numbers({10.0, 11.25}),
        Column(),
    });
    // There are three rows although the background column holds only two numbers, and the default
    // Column() holds none.
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.columnCount(), 5);
    QCOMPARE(rowTexts(model, 0), (QStringList{"400.00", "", "", "10.00", ""}));
    QCOMPARE(rowTexts(model, 1), (QStringList{"401.50", "", "", "11.25", ""}));
    // Beyond the end of the shorter column.
    QCOMPARE(rowTexts(model, 2), (QStringList{"403.00", "", "", "", ""}));

    // A default model has no rows, but it still has five columns, one for each header.
    const TableModel empty;
    QCOMPARE(empty.rowCount(), 0);
    QCOMPARE(empty.columnCount(), 5);
}

// Every role except DisplayRole returns an invalid variant, as does any request on an invalid
// index.
void TableModelTest::onlyTheDisplayRoleHasValues() {
    const TableModel model(Columns{numbers({1.0}), numbers({2.0})});
    for (int role : {int(Qt::EditRole), int(Qt::ToolTipRole), int(Qt::DecorationRole),
                     int(Qt::ForegroundRole), int(Qt::TextAlignmentRole)})
        QVERIFY2(!model.index(0, 1).data(role).isValid(), qPrintable(QString::number(role)));
    QCOMPARE(model.index(0, 1).data(Qt::DisplayRole).toString(), QStringLiteral("2.00"));
    QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
}

// Only the five horizontal sections under DisplayRole have text; section 5, vertical headers and
// tool tips all give an invalid QVariant.
void TableModelTest::headers_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("header");

    const QStringList texts{"Wav (nm)", "Intensity", "Smoothed", "Bg", "Ref"};
    for (int section = 0; section < texts.size(); ++section)
        QTest::addRow("column %d", section) << section << int(Qt::Horizontal)
                                            << int(Qt::DisplayRole) << QVariant(texts.at(section));
    QTest::newRow("past the last column")
        << 5 << int(Qt::Horizontal) << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("row header") << 0 << int(Qt::Vertical) << int(Qt::DisplayRole) << QVariant();
    QTest::newRow("tool tip") << 0 << int(Qt::Horizontal) << int(Qt::ToolTipRole) << QVariant();
}

void TableModelTest::headers() {
    QFETCH(int, section);
    QFETCH(int, orientation);
    QFETCH(int, role);
    QFETCH(QVariant, header);
    const TableModel model;
    QCOMPARE(model.headerData(section, Qt::Orientation(orientation), role), header);
}

// The model sends modelReset when the row count changes and layoutChanged when it stays the same.
// With false, setColumns sends nothing at all.
void TableModelTest::changesReachTheViewOnlyWhenAsked() {
    TableModel model;
    QSignalSpy layouts(&model, &TableModel::layoutChanged);
    QSignalSpy resets(&model, &TableModel::modelReset);
    const Columns three{numbers({1, 2, 3}), numbers({4, 5, 6}), emptyTexts(3), Column(), Column()};
    const Columns other_three{numbers({7, 8, 9}), emptyTexts(3), emptyTexts(3), Column(), Column()};
    const Columns two{numbers({1, 2}), numbers({3, 4}), emptyTexts(2), Column(), Column()};

    // A new number of rows starts the views afresh.
    model.setColumns(three);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(layouts.count(), 0);
    QCOMPARE(model.rowCount(), 3);

    // The same shape: a layout change.
    model.setColumns(other_three);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("7.00"));

    // Without notice the views hear nothing, however the shape changes...
    model.setColumns(two, false);
    model.setColumns(three, false);
    model.setColumns(two, false);
    QCOMPARE(resets.count(), 1);
    QCOMPARE(layouts.count(), 1);
    QCOMPARE(model.rowCount(), 2);

    // ... until the refresh, which resets them since they still know three rows.
    model.refresh();
    QCOMPARE(resets.count(), 2);
    model.refresh();
    QCOMPARE(resets.count(), 2);
    QCOMPARE(layouts.count(), 2);
}

QTEST_MAIN(TableModelTest)

#include "TableModelTest.moc"
