/*
 * Drives the workspace presenter through a whole main window whose device side is a simulated
 * spectrometer. Results are fed either by emitting the device's workspace-update signal directly
 * or by running the simulated device from the window's actions and waiting on its signals. The
 * Window fixture builds the window and exposes the workspace records, the list model, the plot and
 * toolbox presenters and the Keep action, and its inStep check cross-checks records, list rows and
 * plot entries row by row. The tests pin down the rule that the newest unkept entry is replaced by
 * the next result until kept, how designated background and reference results feed the processor,
 * and how deletion, Clear All, item edits, loaded file records and toolbox columns keep the three
 * views in agreement.
 */
#include "presenters/WorkspacePresenter.h"
#include "data/Spectrum.h"
#include "data/SpectrumFileRecord.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/ToolBoxPresenter.h"
#include "serial/COMObject.h"
#include "serial/SimulatedSerial.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ModalAnswerer.h"
#include "support/SimulatedWindow.h"
#include "support/StartupDialog.h"
#include "views/SpectrometerPlotView.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceFrame.h"
#include "views/WorkspaceView.h"

#include "widgets/SpectrumListView.h"
#include <QAction>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QtTest>

#include <memory>

namespace {

// Sample count of every fabricated result and file record; the device axis built in Window has the
// same count.
constexpr int PIXELS = 16;
// Upper bound in milliseconds for every wait on the simulated device's signals and on its task
// ending.
constexpr int WAIT_MS = 15000;
// Measurement type texts as the measurement combo shows them and as the processor's
// measurement_mode returns them; tests compare them verbatim.
const QString INTENSITY = QStringLiteral("Intensity");
const QString BACKGROUND_CORRECTED = QStringLiteral("Intensity (Background Corrected)");
const QString TRANSMISSION = QStringLiteral("Transmission/Reflection");

// Consecutive values one apart from `first`: wavelengths(3, 400.0) yields 400, 401, 402, and a
// count of zero or less yields an empty vector.
QVector<double> wavelengths(int count, double first) {
    QVector<double> values;
    for (int i = 0; i < count; ++i)
        values << first + i;
    return values;
}

// The main window as it comes up without a device, or with the simulated spectrometer behind
// its port factory (no pauses in the device link), connected the way the connection dialog
// connects it. Results are handed to the workspace the way the device hands them over.
struct Window {
    // The device axis runs from 400 to 415, one per pixel, which toolboxColumns and the
    // loaded-spectrum test check against.
    explicit Window(bool connected = false) {
        initWithSimulatedDevice(window, connected, wavelengths(PIXELS, 400.0));
    }

    // A processed result of the device, every value `level`.
    void result(double level = 1.0) const {
        // Stands in for a processed frame: PIXELS copies of `level` are emitted on the device's
        // signal, the same path a real acquisition takes into the workspace.
        emit spectrometer->update_ws_signal(QVector<double>(PIXELS, level));
    }
    // A result taken while a background (or reference) acquisition is pending.
    void designatedResult(bool background, double level) const {
        MainWindowPresenter* main = window.main_window_presenter;
        // Records the current measurement mode as previous_mode before raising the pending flag,
        // so the main window presenter finds the same state it would after the user asked for a
        // background or reference.
        main->previous_mode = spectrometer->processor->measurement_mode();
        (background ? main->set_as_background : main->set_as_reference) = true;
        result(level);
    }
    void select(const QList<int>& rows) const {
        // Replaces the selection without moving the current index; delete and check actions work
        // on the selection, while the Keep state follows the current row.
        QItemSelectionModel* selection = list()->selectionModel();
        selection->clearSelection();
        for (int row : rows)
            selection->select(model()->index(row, 0), QItemSelectionModel::Select);
    }
    void setCurrentRow(int row) const {
        // ClearAndSelect both moves the current index and makes that row the only selection, which
        // is what the presenter's current-row handling reacts to.
        list()->selectionModel()->setCurrentIndex(model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect);
    }

    QStandardItemModel* model() const { return workspace()->list_view_model; }
    Workspace* workspace() const { return view->workspace_model; }
    SpectrumListView* list() const { return view->workspace_list_view(); }
    SpectrometerPlotPresenter* plot() const { return window.plot_view()->presenter; }
    ToolBoxPresenter* toolbox() const { return window.toolbox_view()->toolbox_presenter; }
    // An enabled Keep action is the tests' sign that the newest entry is still live, i.e. would be
    // replaced by the next result.
    bool keepEnabled() const { return frame->keep_spectrum_action->isEnabled(); }

    QStringList names() const {
        QStringList list;
        for (int row = 0; row < model()->rowCount(); ++row)
            list << model()->item(row)->text();
        return list;
    }
    QList<bool> checks() const {
        QList<bool> list;
        for (int row = 0; row < model()->rowCount(); ++row)
            list << (model()->item(row)->checkState() == Qt::Checked);
        return list;
    }
    // The list, its records and the plot's entries agree row by row.
    bool inStep() const {
        const auto& entries = plot()->plotDataItems();
        // Records, list rows and plot entries must all have the same count before rows are
        // compared.
        if (workspace()->count() != model()->rowCount() || entries.size() != model()->rowCount())
            return false;
        int shown = 0;
        for (int row = 0; row < model()->rowCount(); ++row) {
            // Anything not fully unchecked counts as shown, so a partially checked row must have a
            // visible plot entry.
            const bool checked = model()->item(row)->checkState() != Qt::Unchecked;
            if (workspace()->getSpectrum(row)->name() != model()->item(row)->text() ||
                entries.at(row).show != checked)
                return false;
            shown += checked ? 1 : 0;
        }
        // The plot's visible count must equal the checked rows; checks true, false, true must give
        // visible_plots_no of 2.
        return shown == plot()->visible_plots_no;
    }

    // Declared first because members are initialised in declaration order; the const pointers
    // below read from this already built window.
    MainWindow window{nullptr};
    Spectrometer* const spectrometer = window.spectrometer;
    WorkspaceView* const view = window.workspace_view();
    WorkspacePresenter* const presenter = view->workspace_view_presenter;
    WorkspaceFrame* const frame = view->frame();
};

// The record's axis starts at 321.5 rather than the device's 400, so a test can tell which axis a
// plot entry was drawn on; intensity is 7 everywhere and the background and reference arrays are
// zero.
SpectrumFileRecord fileRecord(const QString& name, const QString& colour) {
    SpectrumFileRecord record;
    record.Wavelength = wavelengths(PIXELS, 321.5);
    record.Intensity = QVector<double>(PIXELS, 7.0);
    record.bg_data = QVector<double>(PIXELS, 0.0);
    record.ref_data = QVector<double>(PIXELS, 0.0);
    record.metadata = {
        {QStringLiteral("Name"), name},
        {QStringLiteral("Timestamp"), QStringLiteral("2024-Mar-05 14:03:09")},
        {QStringLiteral("Device"), QStringLiteral("Spectrometer (ttyUSB0)")},
        {QStringLiteral("Comments"), QString()},
        {QStringLiteral("Colour"), colour},
        {QStringLiteral("Integration Time (ms)"), QStringLiteral("100.0")},
        {QStringLiteral("Accumulation Number"), QStringLiteral("1")},
        {QStringLiteral("Averaging Number"), QStringLiteral("1")},
        {QStringLiteral("Delay Time"), QStringLiteral("0")},
        {QStringLiteral("Trigger Mode"), QStringLiteral("Internal")},
        {QStringLiteral("Measurement Type"), INTENSITY},
    };
    return record;
}

} // namespace

class WorkspacePresenterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Registers the resources once, before any test builds a window.
    void initTestCase() { QuorixResources::init(); }

    void liveEntryIsReplacedUntilKept();
    void keepAllNewSpectra_data();
    void keepAllNewSpectra();
    void turningKeepAllOffUnchecksTheNewestInContinuousMode_data();
    void turningKeepAllOffUnchecksTheNewestInContinuousMode();
    void selectingAnEarlierRowKeepsTheNewest();
    void deletingTheNewestWhileIdleKeepsTheOneAbove();
    void numberingRestartsAfterEmptying_data();
    void numberingRestartsAfterEmptying();

    void designatedResultReplacesThePreviousOne_data();
    void designatedResultReplacesThePreviousOne();
    void deletingADesignatedEntryTakesItOutOfProcessing_data();
    void deletingADesignatedEntryTakesItOutOfProcessing();
    void deletionWithoutReferenceReturnsToIntensity();
    void liveReplacementSparesTheBackgroundEntry();

    void clearAll_data();
    void clearAll();
    void entryChanges_data();
    void entryChanges();
    void toolboxColumns_data();
    void toolboxColumns();
    void checkSelectedAndUncheckAll();

    void loadedSpectrumKeepsItsNameColourAndWavelengths();
    void unreadableRecordLeavesTheWorkspaceAlone();

    void backgroundThenSpectraFromTheDevice();
    void loadingAfterASingleShotStartsNoRead();
    void continuousRunKeepingAllShowsOnlyTheNewest();
};

// --- live and kept entries -----------------------------------------------------------------------

void WorkspacePresenterTest::liveEntryIsReplacedUntilKept() {
    Window w;
    QVERIFY(!w.keepEnabled());

    // The first result makes a live entry: named Spectrum 1, checked, current, with Keep enabled.
    w.result(1.0);
    QCOMPARE(w.names(), QStringList{"Spectrum 1"});
    QCOMPARE(w.checks(), QList<bool>{true});
    QVERIFY(w.keepEnabled());
    QVERIFY(!w.presenter->spectrumKept());
    QCOMPARE(w.list()->currentIndex().row(), 0);
    QVERIFY(w.inStep());

    // The live entry is replaced rather than joined, and the numbering moves on to 2 instead of
    // reusing 1.
    w.result(2.0);
    QCOMPARE(w.names(), QStringList{"Spectrum 2"});
    QCOMPARE(w.workspace()->lastSpectrum()->data(), QVector<double>(PIXELS, 2.0));
    QVERIFY(w.keepEnabled());
    QVERIFY(w.inStep());

    // Keeping turns the action off until a new live entry exists.
    w.frame->keep_spectrum_action->trigger();
    QVERIFY(!w.keepEnabled());
    QVERIFY(w.presenter->spectrumKept());
    QVERIFY(w.presenter->last_spectrum_kept);

    // After keeping, the next result is appended below and becomes the current row.
    w.result(3.0);
    QCOMPARE(w.names(), (QStringList{"Spectrum 2", "Spectrum 3"}));
    QCOMPARE(w.checks(), (QList<bool>{true, true}));
    QVERIFY(w.keepEnabled());
    QCOMPARE(w.list()->currentIndex().row(), 1);
    QVERIFY(w.inStep());
    QCOMPARE(w.plot()->visible_plots_no, 2);
}

void WorkspacePresenterTest::keepAllNewSpectra_data() {
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QList<bool>>("checks");

    // With Keep All on in continuous mode older entries are unchecked as new ones arrive; in
    // single shot every entry stays checked.
    QTest::newRow("continuous: only the newest stays checked")
        << true << QList<bool>{false, false, true};
    QTest::newRow("single shot: every entry stays checked")
        << false << QList<bool>{true, true, true};
}

void WorkspacePresenterTest::keepAllNewSpectra() {
    QFETCH(bool, continuous);
    QFETCH(QList<bool>, checks);

    Window w;
    w.window.keep_spectra_action->trigger();
    QVERIFY(w.view->keep_new_spectra);
    // Set after Keep All is switched on and before any result, because the mode is read as each
    // result arrives.
    w.spectrometer->is_continuous = continuous;

    for (int i = 1; i <= 3; ++i) {
        w.result(i);
        QVERIFY2(!w.keepEnabled(), "every new entry counts as kept at once");
    }
    QCOMPARE(w.names(), (QStringList{"Spectrum 1", "Spectrum 2", "Spectrum 3"}));
    QCOMPARE(w.checks(), checks);
    QVERIFY(w.inStep());
}

void WorkspacePresenterTest::turningKeepAllOffUnchecksTheNewestInContinuousMode_data() {
    QTest::addColumn<bool>("continuous");
    QTest::addColumn<QList<bool>>("checks");
    QTest::newRow("continuous") << true << QList<bool>{true, false};
    QTest::newRow("single shot") << false << QList<bool>{true, true};
}

void WorkspacePresenterTest::turningKeepAllOffUnchecksTheNewestInContinuousMode() {
    QFETCH(bool, continuous);
    QFETCH(QList<bool>, checks);

    Window w;
    w.window.keep_spectra_action->trigger();
    w.result(1.0);
    w.result(2.0);
    // Changed only after the results, so the mode seen when Keep All is switched off decides
    // whether the newest row (row 1) is unchecked.
    w.spectrometer->is_continuous = continuous;

    w.window.keep_spectra_action->trigger();
    QVERIFY(!w.view->keep_new_spectra);
    QCOMPARE(w.checks(), checks);
    QVERIFY(w.inStep());
}

void WorkspacePresenterTest::selectingAnEarlierRowKeepsTheNewest() {
    Window w;
    w.result(1.0);
    w.frame->keep_spectrum_action->trigger();
    w.result(2.0);
    QVERIFY(w.keepEnabled());

    // Moving to a kept row turns Keep off and points the toolbox at that row's spectrum.
    w.setCurrentRow(0);
    QVERIFY(!w.keepEnabled());
    QCOMPARE(w.toolbox()->current_spectrum, w.workspace()->getSpectrum(0));
    // Back on the last row, which was never kept: live again.
    w.setCurrentRow(1);
    QVERIFY(w.keepEnabled());
    // Leaving the live row once is enough to keep it: the next result is appended as Spectrum 3
    // instead of replacing Spectrum 2.
    w.setCurrentRow(0);

    w.result(3.0);
    QCOMPARE(w.names(), (QStringList{"Spectrum 1", "Spectrum 2", "Spectrum 3"}));
    QVERIFY(w.inStep());
}

void WorkspacePresenterTest::deletingTheNewestWhileIdleKeepsTheOneAbove() {
    Window w;
    w.result(1.0);
    w.frame->keep_spectrum_action->trigger();
    w.result(2.0);
    // Both the selection and the current index are put on the live row so the delete removes it
    // and nothing else.
    w.select({1});
    w.setCurrentRow(1);

    w.frame->delete_action->trigger();
    QCOMPARE(w.names(), QStringList{"Spectrum 1"});
    // The remaining entry was kept earlier, so Keep stays off after the live one is gone.
    QVERIFY(!w.keepEnabled());

    // Numbered after the entry that is now the newest.
    w.result(3.0);
    // The new result is numbered one past the entry that is now last, giving Spectrum 2 again
    // rather than 3.
    QCOMPARE(w.names(), (QStringList{"Spectrum 1", "Spectrum 2"}));
    QCOMPARE(w.workspace()->lastSpectrum()->data(), QVector<double>(PIXELS, 3.0));
    QVERIFY(w.inStep());
}

void WorkspacePresenterTest::numberingRestartsAfterEmptying_data() {
    QTest::addColumn<bool>("clear_all");
    QTest::newRow("every entry deleted") << false;
    QTest::newRow("Clear All") << true;
}

void WorkspacePresenterTest::numberingRestartsAfterEmptying() {
    QFETCH(bool, clear_all);

    Window w;
    w.result(1.0);
    w.frame->keep_spectrum_action->trigger();
    w.result(2.0);
    w.result(3.0);
    // The live Spectrum 2 was replaced by Spectrum 3, leaving a gap in the numbering.
    QCOMPARE(w.names(), (QStringList{"Spectrum 1", "Spectrum 3"}));

    if (clear_all) {
        // Answers the confirmation box with Yes for as long as it is in scope, which covers the
        // trigger.
        ModalAnswerer answerer(QMessageBox::Yes);
        w.frame->clear_all_action->trigger();
    } else {
        w.select({0, 1});
        w.frame->delete_action->trigger();
    }
    QCOMPARE(w.model()->rowCount(), 0);

    w.result(4.0);
    // Once the list is empty the numbering and the record index both start over, at Spectrum 1 and
    // index 0.
    QCOMPARE(w.names(), QStringList{"Spectrum 1"});
    QCOMPARE(w.workspace()->lastSpectrum()->index(), 0);
    QVERIFY(w.keepEnabled());
    QVERIFY(w.inStep());
}

// --- background and reference --------------------------------------------------------------------

void WorkspacePresenterTest::designatedResultReplacesThePreviousOne_data() {
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("type");
    // The suffix is appended to the entry's name and the type is stored as the spectrum's type.
    QTest::newRow("background") << true << " (Bg)"
                                << "Bg";
    QTest::newRow("reference") << false << " (Ref)"
                               << "Ref";
}

void WorkspacePresenterTest::designatedResultReplacesThePreviousOne() {
    QFETCH(bool, background);
    QFETCH(QString, suffix);
    QFETCH(QString, type);

    Window w;
    QLabel* label = background ? w.window.bg_selected_label : w.window.ref_selected_label;
    const QString label_on = background ? QStringLiteral("Background selected: True")
                                        : QStringLiteral("Reference selected: True");
    // Reads the processor's stored background or reference when called, so each check sees the
    // latest value.
    const auto processing = [&] {
        const Processor* processor = w.spectrometer->processor;
        return background ? processor->background_data() : processor->reference_data();
    };

    w.result(1.0);
    // The designated result replaces the live Spectrum 1 and takes the next number, 2.
    w.designatedResult(background, 5.0);
    // The live Spectrum 1 gave way; the designated entry counts as kept at once.
    QCOMPARE(w.names(), QStringList{"Spectrum 2" + suffix});
    QVERIFY(!w.keepEnabled());
    QCOMPARE(label->text(), label_on);
    QCOMPARE(processing(), QVector<double>(PIXELS, 5.0));
    QCOMPARE(w.workspace()->lastSpectrum()->spectrum_type(), std::optional<QString>(type));
    // The presenter tracks which list item holds the designated entry.
    QCOMPARE(background ? w.presenter->background_model_item : w.presenter->reference_model_item,
             w.model()->item(0));

    w.result(6.0);
    w.frame->keep_spectrum_action->trigger();
    // Spectrum 3 is kept first; the new designated result then removes the earlier designated
    // entry, so only Spectrum 3 and Spectrum 4 with the suffix remain, and the tracked item moves
    // to row 1.
    w.designatedResult(background, 8.0);
    QCOMPARE(w.names(), (QStringList{"Spectrum 3", "Spectrum 4" + suffix}));
    QCOMPARE(label->text(), label_on);
    QCOMPARE(processing(), QVector<double>(PIXELS, 8.0));
    QCOMPARE(background ? w.presenter->background_model_item : w.presenter->reference_model_item,
             w.model()->item(1));
    QVERIFY(!w.keepEnabled());
    QVERIFY(w.inStep());
}

void WorkspacePresenterTest::deletingADesignatedEntryTakesItOutOfProcessing_data() {
    QTest::addColumn<bool>("background");
    QTest::addColumn<QString>("type_before");
    QTest::newRow("background") << true << BACKGROUND_CORRECTED;
    QTest::newRow("reference") << false << TRANSMISSION;
}

void WorkspacePresenterTest::deletingADesignatedEntryTakesItOutOfProcessing() {
    QFETCH(bool, background);
    QFETCH(QString, type_before);

    Window w;
    // Designated entries count as kept, so the reference lands below the background instead of
    // replacing it.
    w.designatedResult(true, 5.0);
    w.designatedResult(false, 3.0);
    QCOMPARE(w.names(), (QStringList{"Spectrum 1 (Bg)", "Spectrum 2 (Ref)"}));
    // The mode is set through the combo; the next line confirms the processor follows it.
    w.window.measurement_combo->setCurrentText(type_before);
    QCOMPARE(w.spectrometer->processor->measurement_mode(), type_before);

    const int row = background ? 0 : 1;
    w.select({row});
    w.frame->delete_action->trigger();

    const Processor* processor = w.spectrometer->processor;
    QCOMPARE(w.model()->rowCount(), 1);
    // Deleting one designated entry clears only its own label and processor data; the other stays
    // in force, while the measurement mode falls back to Intensity in both rows.
    QCOMPARE(w.window.bg_selected_label->text(), background
                                                     ? QStringLiteral("Background selected: False")
                                                     : QStringLiteral("Background selected: True"));
    QCOMPARE(w.window.ref_selected_label->text(),
             background ? QStringLiteral("Reference selected: True")
                        : QStringLiteral("Reference selected: False"));
    QCOMPARE(processor->background_data().isEmpty(), background);
    QCOMPARE(processor->reference_data().isEmpty(), !background);
    QCOMPARE(w.window.measurement_combo->currentText(), INTENSITY);
    QCOMPARE(processor->measurement_mode(), INTENSITY);
    QVERIFY(w.inStep());
}

void WorkspacePresenterTest::deletionWithoutReferenceReturnsToIntensity() {
    Window w;
    w.designatedResult(true, 5.0);
    w.result(1.0);
    // A background-corrected mode with a background but no reference in force.
    w.window.measurement_combo->setCurrentText(BACKGROUND_CORRECTED);
    QCOMPARE(w.spectrometer->processor->measurement_mode(), BACKGROUND_CORRECTED);

    // Only the ordinary spectrum is deleted; the background stays selected and its data stay in
    // the processor, yet the mode still returns to Intensity.
    w.select({1});
    w.frame->delete_action->trigger();
    QCOMPARE(w.names(), QStringList{"Spectrum 1 (Bg)"});
    QCOMPARE(w.window.measurement_combo->currentText(), INTENSITY);
    QCOMPARE(w.window.bg_selected_label->text(), QStringLiteral("Background selected: True"));
    QCOMPARE(w.spectrometer->processor->background_data(), QVector<double>(PIXELS, 5.0));
}

void WorkspacePresenterTest::liveReplacementSparesTheBackgroundEntry() {
    Window w;
    w.designatedResult(true, 5.0);
    w.result(1.0);
    QVERIFY(w.keepEnabled());

    // Deleted while a frame is being read: selection changes leave Keep alone meanwhile.
    w.spectrometer->is_running = true;
    w.select({1});
    w.frame->delete_action->trigger();
    w.spectrometer->is_running = false;
    QCOMPARE(w.names(), QStringList{"Spectrum 1 (Bg)"});

    // The next result is appended after the background entry, and the tracked background item
    // remains row 0.
    w.result(2.0);
    QCOMPARE(w.names(), (QStringList{"Spectrum 1 (Bg)", "Spectrum 2"}));
    QCOMPARE(w.presenter->background_model_item, w.model()->item(0));
    QCOMPARE(w.window.bg_selected_label->text(), QStringLiteral("Background selected: True"));
    QCOMPARE(w.spectrometer->processor->background_data(), QVector<double>(PIXELS, 5.0));
    QVERIFY(w.inStep());
}

// --- tool bar actions ----------------------------------------------------------------------------

void WorkspacePresenterTest::clearAll_data() {
    QTest::addColumn<int>("answer");
    // Stored as an int because it is the test's data column type; it is cast back to the button
    // type for the answerer.
    QTest::newRow("No") << int(QMessageBox::No);
    QTest::newRow("Yes") << int(QMessageBox::Yes);
}

void WorkspacePresenterTest::clearAll() {
    QFETCH(int, answer);
    const bool yes = answer == QMessageBox::Yes;

    Window w;
    w.designatedResult(true, 5.0);
    w.designatedResult(false, 3.0);
    w.result(1.0);
    const QStringList before = w.names();

    ModalAnswerer answerer(static_cast<QMessageBox::StandardButton>(answer));
    w.frame->clear_all_action->trigger();
    // The box must be shown exactly once, with this title and text and No as its default button.
    QCOMPARE(answerer.titles, QStringList{"Clear Workspace?"});
    QCOMPARE(answerer.texts,
             QStringList{"Are you sure you want to delete all spectra from the workspace?"});
    QCOMPARE(answerer.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});

    QCOMPARE(w.names(), yes ? QStringList{} : before);
    // Answering No leaves all three entries plotted and visible.
    QCOMPARE(w.plot()->plotDataItems().size(), yes ? 0 : 3);
    QCOMPARE(w.plot()->visible_plots_no, yes ? 0 : 3);
    QCOMPARE(w.toolbox()->current_spectrum == nullptr, yes);
    QCOMPARE(w.window.bg_selected_label->text(), yes ? QStringLiteral("Background selected: False")
                                                     : QStringLiteral("Background selected: True"));
    QCOMPARE(w.window.ref_selected_label->text(), yes ? QStringLiteral("Reference selected: False")
                                                      : QStringLiteral("Reference selected: True"));
    QCOMPARE(w.spectrometer->processor->background_data().isEmpty(), yes);
    // On an empty workspace all four list actions are disabled, and Keep with them.
    for (const QAction* action : {w.frame->delete_action, w.frame->clear_all_action,
                                  w.frame->check_all_action, w.frame->uncheck_all_action})
        QCOMPARE(action->isEnabled(), !yes);
    QCOMPARE(w.keepEnabled(), !yes);
    // Clearing also empties every toolbox column.
    if (yes)
        QVERIFY(std::all_of(w.toolbox()->table_model->columns().cbegin(),
                            w.toolbox()->table_model->columns().cend(),
                            [](const TableModel::Column& column) { return column.isEmpty(); }));
}

void WorkspacePresenterTest::entryChanges_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("visible_change");
    QTest::addColumn<bool>("shown");

    // visible_change is the expected change in the plot's visible count; shown is whether row 0's
    // plot entry is visible at the end.
    QTest::newRow("rename") << "rename" << 0 << true;
    QTest::newRow("recolour") << "recolour" << 0 << true;
    QTest::newRow("uncheck") << "uncheck" << -1 << false;
    QTest::newRow("uncheck, then rename") << "uncheck rename" << -1 << false;
    QTest::newRow("uncheck, then check") << "uncheck check" << 0 << true;
}

void WorkspacePresenterTest::entryChanges() {
    QFETCH(QString, change);
    QFETCH(int, visible_change);
    QFETCH(bool, shown);

    Window w;
    w.result(1.0);
    w.frame->keep_spectrum_action->trigger();
    w.result(2.0);
    const int visible = w.plot()->visible_plots_no;
    // Row 0 holds the kept Spectrum 1; it is edited while row 1 stays current.
    QStandardItem* item = w.model()->item(0);

    for (const QString& step : change.split(QLatin1Char(' '))) {
        // The toolbox shows nothing until the change refreshes it.
        w.toolbox()->clearToolboxData();
        if (step == QLatin1String("rename"))
            item->setText(QStringLiteral("Lamp"));
        else if (step == QLatin1String("recolour"))
            item->setForeground(QColor(1, 2, 3));
        else
            item->setCheckState(step == QLatin1String("check") ? Qt::Checked : Qt::Unchecked);
        // The refresh targets the current row's spectrum (row 1), not the edited row 0.
        QCOMPARE(w.toolbox()->current_spectrum, w.workspace()->getSpectrum(1));
    }
    // For uncheck then check the count goes down by 1 and back up by 1, a net change of 0.
    QCOMPARE(w.plot()->visible_plots_no, visible + visible_change);
    QCOMPARE(w.plot()->isShown(0), shown);
    QVERIFY(w.plot()->isShown(1));
}

void WorkspacePresenterTest::toolboxColumns_data() {
    QTest::addColumn<QString>("kind"); // "", "Bg" or "Ref"
    // Column 0 holds wavelengths, 1 intensity, 2 smoothed values, 3 background and 4 reference.
    QTest::addColumn<int>("values_column");
    QTest::newRow("ordinary spectrum") << "" << 1;
    QTest::newRow("background") << "Bg" << 3;
    QTest::newRow("reference") << "Ref" << 4;
}

void WorkspacePresenterTest::toolboxColumns() {
    QFETCH(QString, kind);
    QFETCH(int, values_column);

    Window w;
    // A reference needs a background in force; an ordinary spectrum keeps it in its Bg column
    // only in a corrected type, so the plain type leaves both auxiliary columns empty.
    if (kind == QLatin1String("Ref"))
        w.designatedResult(true, 2.0);
    if (kind.isEmpty())
        w.result(9.0);
    else
        w.designatedResult(kind == QLatin1String("Bg"), 9.0);

    const ToolBoxPresenter::DataColumns& columns = w.toolbox()->table_model->columns();
    // The toolbox table always has five columns.
    QCOMPARE(columns.size(), 5);
    QCOMPARE(w.toolbox()->current_spectrum, w.workspace()->lastSpectrum());
    QCOMPARE(columns.at(0).size(), PIXELS);
    // Column 0 is the device axis, 400 up to 415.
    QCOMPARE(columns.at(0).values.first(), 400.0);
    QCOMPARE(columns.at(0).values.last(), 400.0 + PIXELS - 1);
    for (int column = 1; column < 5; ++column) {
        if (column == values_column) {
            // The result's own values, 9.0 throughout, appear only in the column that matches its
            // kind.
            QCOMPARE(columns.at(column).values, QVector<double>(PIXELS, 9.0));
        } else if (column == 1 || column == 2) {
            // Intensity of a Bg or Ref spectrum, and the smoothed copy of one never smoothed.
            QCOMPARE(columns.at(column), TableModel::Column::blank(PIXELS));
        }
    }
    if (kind.isEmpty()) {
        QVERIFY(columns.at(3).isEmpty());
        QVERIFY(columns.at(4).isEmpty());
    }
    if (kind == QLatin1String("Ref"))
        QCOMPARE(columns.at(3).values, QVector<double>(PIXELS, 2.0));

    // Smoothed values appear in their column.
    w.workspace()->lastSpectrum()->setSmoothedData(QVector<double>(PIXELS, 4.5));
    w.presenter->updateToolboxData();
    QCOMPARE(columns.at(2).values, QVector<double>(PIXELS, 4.5));
}

void WorkspacePresenterTest::checkSelectedAndUncheckAll() {
    Window w;
    w.window.keep_spectra_action->trigger();
    // With Keep All on in single-shot mode, the four results stay as four checked entries.
    for (int i = 1; i <= 4; ++i)
        w.result(i);

    w.frame->uncheck_all_action->trigger();
    QCOMPARE(w.checks(), (QList<bool>{false, false, false, false}));
    QCOMPARE(w.plot()->visible_plots_no, 0);

    w.select({1, 3});
    // Despite its name, the action checks only the selected rows, 1 and 3, and leaves the rest
    // unchecked.
    w.frame->check_all_action->trigger();
    QCOMPARE(w.checks(), (QList<bool>{false, true, false, true}));
    QCOMPARE(w.workspace()->getCheckedListIndices(), (QList<int>{1, 3}));
    QVERIFY(w.inStep());
}

// --- loaded spectra ------------------------------------------------------------------------------

void WorkspacePresenterTest::loadedSpectrumKeepsItsNameColourAndWavelengths() {
    Window w;
    w.result(1.0);
    w.frame->keep_spectrum_action->trigger();

    // A readable record is appended after the kept entry under its metadata name and reports
    // success.
    QVERIFY(w.presenter->updateWorkspace(fileRecord("Neon lamp", "(12: 200: 45)")));
    QCOMPARE(w.names(), (QStringList{"Spectrum 1", "Neon lamp"}));
    const std::shared_ptr<Spectrum> loaded = w.workspace()->lastSpectrum();
    QCOMPARE(loaded->spectrum_type(), std::optional<QString>(QStringLiteral("Loaded")));
    QCOMPARE(loaded->index(), 1);
    // The colour metadata becomes the item's foreground colour and the plot pen's colour.
    QCOMPARE(w.model()->item(1)->foreground().color(), QColor(12, 200, 45));
    QCOMPARE(w.model()->item(1)->checkState(), Qt::Checked);

    const auto& entry = w.plot()->plotDataItems().at(1);
    // A loaded entry is drawn over the record's own wavelengths, starting at 321.5.
    QCOMPARE(entry.x, wavelengths(PIXELS, 321.5));
    QCOMPARE(entry.y, QVector<double>(PIXELS, 7.0));
    QCOMPARE(entry.colour, (Rgb{12, 200, 45}));
    // A measured spectrum is drawn over the device's wavelengths.
    QCOMPARE(w.plot()->plotDataItems().at(0).x, wavelengths(PIXELS, 400.0));
    QCOMPARE(w.toolbox()->current_spectrum, loaded);
    QVERIFY(w.inStep());

    // A loaded entry is live like any other until kept.
    QVERIFY(w.keepEnabled());
    w.result(2.0);
    // The live loaded entry gives way to the new result, which is named Spectrum 3.
    QCOMPARE(w.names(), (QStringList{"Spectrum 1", "Spectrum 3"}));
}

void WorkspacePresenterTest::unreadableRecordLeavesTheWorkspaceAlone() {
    Window w;
    w.result(1.0);
    SpectrumFileRecord record = fileRecord("Broken", "(12: 200: 45)");
    // Without colour metadata the record is refused.
    record.metadata.remove(QStringLiteral("Colour"));

    // A refused record returns false and leaves the list, the live entry and Keep exactly as they
    // were.
    QVERIFY(!w.presenter->updateWorkspace(record));
    QCOMPARE(w.names(), QStringList{"Spectrum 1"});
    QVERIFY(w.keepEnabled());
    // No deletion is left marked in progress after the refused record.
    QVERIFY(!w.presenter->deletion_in_progress);
    QVERIFY(w.inStep());
}

// --- with the simulated spectrometer -------------------------------------------------------------

void WorkspacePresenterTest::backgroundThenSpectraFromTheDevice() {
    Window w(true);
    // One spy serves every acquisition; each wait returns true once a new emission arrives within
    // WAIT_MS.
    QSignalSpy ended(w.spectrometer, &Spectrometer::single_shot_stop_signal);

    w.window.get_background_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    QCOMPARE(w.names(), QStringList{"Spectrum 1 (Bg)"});
    QVERIFY(!w.keepEnabled());
    QCOMPARE(w.window.bg_selected_label->text(), QStringLiteral("Background selected: True"));
    // The processor's background equals the data stored in the background entry.
    QCOMPARE(w.spectrometer->processor->background_data(), w.workspace()->lastSpectrum()->data());

    w.window.single_shot_data_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    QCOMPARE(w.names(), (QStringList{"Spectrum 1 (Bg)", "Spectrum 2"}));
    QVERIFY(w.keepEnabled());

    w.window.single_shot_data_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    // The second single shot replaces the live Spectrum 2 while the background entry stays in
    // place.
    QCOMPARE(w.names(), (QStringList{"Spectrum 1 (Bg)", "Spectrum 3"}));
    QVERIFY(w.inStep());
    // The device must report no active task before the test ends.
    QTRY_VERIFY_WITH_TIMEOUT(!w.spectrometer->taskActive(), WAIT_MS);
}

void WorkspacePresenterTest::loadingAfterASingleShotStartsNoRead() {
    Window w(true);
    QSignalSpy ended(w.spectrometer, &Spectrometer::single_shot_stop_signal);
    w.window.single_shot_data_action->trigger();
    QVERIFY(ended.wait(WAIT_MS));
    // The device task has ended before loading, so the checks below show that loading itself
    // starts no read.
    QTRY_VERIFY_WITH_TIMEOUT(!w.spectrometer->taskActive(), WAIT_MS);

    QVERIFY(w.presenter->updateWorkspace(fileRecord("Neon lamp", "(1: 2: 3)")));
    QCOMPARE(w.names(), QStringList{"Neon lamp"});
    QVERIFY(!w.spectrometer->taskActive());
    // Idle state: single shot is available again and stop is not.
    QVERIFY(w.window.single_shot_data_action->isEnabled());
    QVERIFY(!w.window.stop_data_action->isEnabled());
}

void WorkspacePresenterTest::continuousRunKeepingAllShowsOnlyTheNewest() {
    Window w(true);
    w.window.keep_spectra_action->trigger();
    QSignalSpy spectra(w.spectrometer, &Spectrometer::update_ws_signal);
    w.window.continuous_data_action->trigger();
    // At least three results must arrive before the run is stopped.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 3, WAIT_MS);
    w.window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!w.spectrometer->taskActive(), WAIT_MS);

    const int rows = w.model()->rowCount();
    // With Keep All on, every emitted result, including any that arrived while stopping, makes
    // exactly one row.
    QCOMPARE(rows, spectra.count());
    QList<bool> checks;
    for (int row = 0; row < rows; ++row)
        checks << (row == rows - 1);
    QCOMPARE(w.checks(), checks);
    QVERIFY(!w.keepEnabled());
    QCOMPARE(w.plot()->visible_plots_no, 1);
    // Stopped: the newest entry's pen is its own colour again.
    QCOMPARE(w.plot()->plotDataItems().last().colour, w.workspace()->lastSpectrum()->colour());
    QVERIFY(w.inStep());
}

// Creates the application object and runs each private slot as a test, calling each _data slot
// first to supply its rows.
QTEST_MAIN(WorkspacePresenterTest)

#include "WorkspacePresenterTest.moc"
