/*
 * Checks Workspace, which keeps a list of Spectrum records and a QStandardItemModel of checkable
 * rows in step, with the model shown on a SpectrumListView. Fixture builds numbered spectra and
 * compares the record names with the row texts, so every change is checked on both sides. The
 * tests fix the order of the two lists around item-model signals: a record exists before its row
 * is inserted, and it is still there while its row is removed. Further tests cover which row the
 * view scrolls to after a deletion, dataset lookup when the index is past the end, clear as a
 * single model reset, and the checked-row queries after deletions leave gaps in the creation
 * numbers.
 */
#include "models/Workspace.h"
#include "data/Spectrum.h"
#include "device/Spectrometer.h"

#include "widgets/SpectrumListView.h"
#include <QItemSelectionModel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

// A list view that records every row it is asked to scroll to.
class RecordingListView : public SpectrumListView {
public:
    // Records the row before handing the call on, so the view still scrolls as usual and the test
    // can read the sequence of scroll targets afterwards.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        scrolled_to << index.row();
        SpectrumListView::scrollTo(index, hint);
    }

    QList<int> scrolled_to;
};

// A workspace on a hidden list view (a hidden view never scrolls by itself) with spectra named
// "Spectrum 1", "Spectrum 2", ... whose values are all n for Spectrum n.
struct Fixture {
    // The wavelengths are set before any spectrum is made from the spectrometer. Each spectrum
    // then has three points, matching the three values add gives it.
    explicit Fixture(int rows = 0) {
        spectrometer.wavelengths = {500.0, 501.0, 502.0};
        for (int i = 0; i < rows; ++i)
            add();
    }

    // next_index is zero-based and is never reset: the spectrum with index i is named "Spectrum
    // i+1", holds three values of i+1, and starts checked. Because of this, the first spectrum
    // added after clear is "Spectrum 4".
    std::shared_ptr<Spectrum> add() {
        const int index = next_index++;
        auto spectrum =
            std::make_shared<Spectrum>(index, QStringLiteral("Spectrum %1").arg(index + 1),
                                       QVector<double>(3, double(index + 1)), spectrometer);
        auto* item = new QStandardItem(spectrum->name());
        item->setCheckable(true);
        item->setCheckState(Qt::Checked);
        workspace.addSpectrum(spectrum, item);
        return spectrum;
    }

    // Names in the workspace's own record list, to compare with rowTexts from the item model.
    QStringList names() const {
        QStringList list;
        for (const auto& spectrum : workspace.spectra())
            list << spectrum->name();
        return list;
    }

    QStringList rowTexts() const {
        QStringList list;
        for (int row = 0; row < workspace.list_view_model->rowCount(); ++row)
            list << workspace.list_view_model->item(row)->text();
        return list;
    }

    // The view is declared before the workspace, which keeps a pointer to it, so the view is built
    // first and destroyed last.
    Spectrometer spectrometer{nullptr};
    RecordingListView view;
    Workspace workspace{QStringLiteral("Main Workspace"), &view};
    int next_index = 0;
};

} // namespace

class WorkspaceTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void itemModelIsInstalledOnTheView();
    void deletionRemovesOneRowAndScrollsToTheRowAbove_data();
    void deletionRemovesOneRowAndScrollsToTheRowAbove();
    void insertedRowFindsItsRecord();
    void removalIsAnnouncedWhileTheRecordIsStillThere();
    void datasetAtIndex_data();
    void datasetAtIndex();
    void emptyWorkspaceHasNoDataset();
    void clearIsOneResetWithoutRowRemovals();
    void checkedQueries_data();
    void checkedQueries();
};

// The item model's QObject parent is the view, so the view owns it and deletes it.
void WorkspaceTest::itemModelIsInstalledOnTheView() {
    Fixture fixture;
    QCOMPARE(fixture.view.model(), fixture.workspace.list_view_model);
    QCOMPARE(fixture.workspace.list_view_model->parent(), &fixture.view);
    QCOMPARE(fixture.workspace.workspace_list_view, &fixture.view);
    QCOMPARE(fixture.workspace.name, QStringLiteral("Main Workspace"));
    QVERIFY(fixture.workspace.lastSpectrum() == nullptr);
}

// Deleting row r scrolls to row r-1; deleting row 0, or an index outside 0..rows-1 such as -1 or
// 3, scrolls nowhere, and out-of-range indices leave every row in place.
void WorkspaceTest::deletionRemovesOneRowAndScrollsToTheRowAbove_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QList<int>>("scrolled_to");

    QTest::newRow("row 0 of three")
        << 3 << 0 << QStringList{"Spectrum 2", "Spectrum 3"} << QList<int>{};
    QTest::newRow("row 1 of three")
        << 3 << 1 << QStringList{"Spectrum 1", "Spectrum 3"} << QList<int>{0};
    QTest::newRow("row 2 of three")
        << 3 << 2 << QStringList{"Spectrum 1", "Spectrum 2"} << QList<int>{1};
    QTest::newRow("the only spectrum") << 1 << 0 << QStringList{} << QList<int>{};
    QTest::newRow("below the list")
        << 3 << -1 << QStringList{"Spectrum 1", "Spectrum 2", "Spectrum 3"} << QList<int>{};
    QTest::newRow("past the end") << 3 << 3 << QStringList{"Spectrum 1", "Spectrum 2", "Spectrum 3"}
                                  << QList<int>{};
}

void WorkspaceTest::deletionRemovesOneRowAndScrollsToTheRowAbove() {
    QFETCH(int, rows);
    QFETCH(int, deleted);
    QFETCH(QStringList, left);
    QFETCH(QList<int>, scrolled_to);

    Fixture fixture(rows);
    // Clears any scrolls made while the rows were added, so only those caused by the deletion are
    // compared.
    fixture.view.scrolled_to.clear();
    fixture.workspace.deleteSpectrum(deleted);

    QCOMPARE(fixture.view.scrolled_to, scrolled_to);
    QCOMPARE(fixture.names(), left);
    QCOMPARE(fixture.rowTexts(), left);
    QCOMPARE(fixture.workspace.count(), left.size());
}

void WorkspaceTest::insertedRowFindsItsRecord() {
    Fixture fixture(1);
    QStringList seen;
    connect(fixture.workspace.list_view_model, &QAbstractItemModel::rowsInserted, this,
            [&](const QModelIndex&, int first, int last) {
                // Adding to a one-row workspace inserts exactly row 1. The handler already finds
                // "Spectrum 2" there, so the record is stored before the row is inserted.
                QCOMPARE(first, last);
                const auto spectrum = fixture.workspace.getSpectrum(first);
                seen << (spectrum ? spectrum->name() : QStringLiteral("nothing"));
            });
    fixture.add();
    QCOMPARE(seen, QStringList{"Spectrum 2"});
}

void WorkspaceTest::removalIsAnnouncedWhileTheRecordIsStillThere() {
    Fixture fixture(3);
    const std::shared_ptr<Spectrum> doomed = fixture.workspace.getSpectrum(1);
    QItemSelectionModel* selection = fixture.view.selectionModel();
    // Making row 1 current means that removing it moves the current index, which fires
    // currentChanged during the deletion.
    selection->setCurrentIndex(fixture.workspace.list_view_model->index(1, 0),
                               QItemSelectionModel::ClearAndSelect);

    QList<std::shared_ptr<Spectrum>> at_removal;
    QList<int> counts_at_current_change;
    connect(fixture.workspace.list_view_model, &QAbstractItemModel::rowsRemoved, this,
            [&](const QModelIndex&, int first, int) {
                at_removal << fixture.workspace.getSpectrum(first);
            });
    connect(selection, &QItemSelectionModel::currentChanged, this,
            [&] { counts_at_current_change << fixture.workspace.count(); });

    // rowsRemoved still finds the doomed record at row 1, and the count is still 3 when the
    // current index moves: the row goes first and the record after it.
    fixture.workspace.deleteSpectrum(1);

    QCOMPARE(at_removal.size(), 1);
    QCOMPARE(at_removal.first(), doomed);
    QCOMPARE(counts_at_current_change, QList<int>{3});
    QCOMPARE(fixture.names(), (QStringList{"Spectrum 1", "Spectrum 3"}));
}

// Indices past the last row fall back to the last row (7 and 9 give row 2). Asking for the
// smoothed copy of a spectrum that was never smoothed gives a dataset whose colour is set but
// whose values are empty.
void WorkspaceTest::datasetAtIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("smooth");
    QTest::addColumn<bool>("smoothed_before");
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("has_values");

    QTest::newRow("row 0") << 0 << false << false << 0 << true;
    QTest::newRow("last row") << 2 << false << false << 2 << true;
    QTest::newRow("index 7 of three rows") << 7 << false << false << 2 << true;
    QTest::newRow("smoothed copy asked for, never smoothed") << 1 << true << false << 1 << false;
    QTest::newRow("smoothed copy asked for") << 1 << true << true << 1 << true;
    QTest::newRow("smoothed copy beyond the last row") << 9 << true << true << 2 << true;
}

void WorkspaceTest::datasetAtIndex() {
    QFETCH(int, index);
    QFETCH(bool, smooth);
    QFETCH(bool, smoothed_before);
    QFETCH(int, row);
    QFETCH(bool, has_values);

    Fixture fixture(3);
    const std::shared_ptr<Spectrum> expected = fixture.workspace.getSpectrum(row);
    // Smoothed values of 10·(index+1) differ from the raw values of index+1, so the comparison
    // shows which of the two was returned.
    if (smoothed_before)
        for (const auto& spectrum : fixture.workspace.spectra())
            spectrum->setSmoothedData(QVector<double>(3, 10.0 * (spectrum->index() + 1)));

    const auto dataset = fixture.workspace.getDatasetAtIndex(index, smooth);
    QVERIFY(dataset);
    QCOMPARE(dataset->colour, expected->colour());
    QCOMPARE(dataset->values.has_value(), has_values);
    const QVector<double> values =
        smooth ? expected->smoothed_data().value_or(QVector<double>()) : expected->data();
    if (has_values)
        QCOMPARE(*dataset->values, values);
    // getDataAtIndex returns the same optional as the dataset's values, including the empty case.
    QCOMPARE(fixture.workspace.getDataAtIndex(index, smooth), dataset->values);
}

void WorkspaceTest::emptyWorkspaceHasNoDataset() {
    Fixture fixture;
    QVERIFY(!fixture.workspace.getDatasetAtIndex(0));
    QVERIFY(!fixture.workspace.getDatasetAtIndex(3, true));
    // With no spectra, getDataAtIndex gives an optional holding an empty vector rather than an
    // empty optional, while getDatasetAtIndex gives nothing.
    QCOMPARE(fixture.workspace.getDataAtIndex(0),
             std::optional<QVector<double>>(QVector<double>()));
    QVERIFY(fixture.workspace.getSpectrum(0) == nullptr);
}

void WorkspaceTest::clearIsOneResetWithoutRowRemovals() {
    Fixture fixture(3);
    QStandardItemModel* model = fixture.workspace.list_view_model;
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy removals(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy announced_removals(model, &QAbstractItemModel::rowsAboutToBeRemoved);

    // Clearing sends a single modelReset and neither removal signal, yet all the checked-row
    // queries then come back empty.
    fixture.workspace.clear();

    QCOMPARE(resets.count(), 1);
    QCOMPARE(removals.count(), 0);
    QCOMPARE(announced_removals.count(), 0);
    QCOMPARE(model->rowCount(), 0);
    QCOMPARE(fixture.workspace.count(), 0);
    QVERIFY(fixture.workspace.lastSpectrum() == nullptr);
    QVERIFY(fixture.workspace.getCheckedSpectra().isEmpty());
    QVERIFY(fixture.workspace.getCheckedSpectraModelItems().isEmpty());
    QVERIFY(fixture.workspace.getCheckedSpectraDataset().isEmpty());
    QVERIFY(fixture.workspace.checkedSpectraIndex().isEmpty());
    QVERIFY(fixture.workspace.getCheckedListIndices().isEmpty());

    // The workspace goes on after a clear: the next spectrum is row 0.
    fixture.add();
    QCOMPARE(fixture.rowTexts(), QStringList{"Spectrum 4"});
    QCOMPARE(fixture.workspace.lastSpectrum()->name(), QStringLiteral("Spectrum 4"));
}

// Deletions run in order, each against the rows left at that moment: {0, 0} removes Spectrum 1 and
// then Spectrum 2. `numbers` are the zero-based creation indices. For example, deleting row 1 of
// four leaves indices 0, 2 and 3, so checking the last two rows gives numbers {2, 3} at rows {1,
// 2}.
void WorkspaceTest::checkedQueries_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<QList<int>>("deleted"); // rows deleted one after the other
    QTest::addColumn<QList<int>>("states");  // check state of each remaining row
    QTest::addColumn<QList<int>>("numbers"); // creation numbers of the checked rows
    QTest::addColumn<QList<int>>("checked_rows");

    const int on = Qt::Checked;
    const int off = Qt::Unchecked;
    QTest::newRow("Spectrum 1 and 2 deleted, Spectrum 3 the only one checked")
        << 4 << QList<int>{0, 0} << QList<int>{on, off} << QList<int>{2} << QList<int>{0};
    QTest::newRow("every row unchecked")
        << 3 << QList<int>{} << QList<int>{off, off, off} << QList<int>{} << QList<int>{};
    QTest::newRow("every other row") << 4 << QList<int>{} << QList<int>{on, off, on, off}
                                     << QList<int>{0, 2} << QList<int>{0, 2};
    QTest::newRow("a gap in the creation numbers")
        << 4 << QList<int>{1} << QList<int>{off, on, on} << QList<int>{2, 3} << QList<int>{1, 2};
    // A partially checked row is reported just like a fully checked one.
    QTest::newRow("partly checked counts as checked")
        << 2 << QList<int>{} << QList<int>{int(Qt::PartiallyChecked), off} << QList<int>{0}
        << QList<int>{0};
}

void WorkspaceTest::checkedQueries() {
    QFETCH(int, rows);
    QFETCH(QList<int>, deleted);
    QFETCH(QList<int>, states);
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, checked_rows);

    Fixture fixture(rows);
    for (int row : deleted)
        fixture.workspace.deleteSpectrum(row);
    QCOMPARE(fixture.workspace.count(), states.size());
    // The check states are set after the deletions, on the rows that remain.
    for (int row = 0; row < states.size(); ++row)
        fixture.workspace.list_view_model->item(row)->setCheckState(
            static_cast<Qt::CheckState>(states.at(row)));

    QCOMPARE(fixture.workspace.checkedSpectraIndex(), numbers);
    QCOMPARE(fixture.workspace.getCheckedListIndices(), checked_rows);

    const auto spectra = fixture.workspace.getCheckedSpectra();
    const auto items = fixture.workspace.getCheckedSpectraModelItems();
    const auto datasets = fixture.workspace.getCheckedSpectraDataset();
    QCOMPARE(spectra.size(), checked_rows.size());
    QCOMPARE(items.size(), checked_rows.size());
    QCOMPARE(datasets.size(), checked_rows.size());
    // All three lists follow the checked rows in row order. Each dataset carries its spectrum's
    // colour and its raw, unsmoothed data.
    for (int i = 0; i < checked_rows.size(); ++i) {
        const int row = checked_rows.at(i);
        QCOMPARE(spectra.at(i), fixture.workspace.getSpectrum(row));
        QCOMPARE(items.at(i), fixture.workspace.list_view_model->item(row));
        QCOMPARE(datasets.at(i).colour, spectra.at(i)->colour());
        QCOMPARE(datasets.at(i).values, std::optional<QVector<double>>(spectra.at(i)->data()));
    }
}

QTEST_MAIN(WorkspaceTest)

#include "WorkspaceTest.moc"
