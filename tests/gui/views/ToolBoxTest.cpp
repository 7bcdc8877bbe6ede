/*
 * Tests the spectrum toolbox inside a main window whose spectrometer is simulated. Results arrive
 * through update_ws_signal. The toolbox presenter follows the current row of the workspace list
 * and fills the name, timestamp, device, comment, colour button, measurement labels and a
 * five-column data table. The table holds wavelength, intensity, smoothed, background and
 * reference columns. The tests also cover copying selected cells as comma-separated lines ending
 * in CRLF, the Copy context menu, edits to name, comment and colour, and locking during continuous
 * acquisition. Window gathers the widgets, and designatedResult raises a presenter flag before
 * emitting, so the next result becomes a background or reference.
 */
#include "data/Spectrum.h"
#include "data/SpectrumFile.h"
#include "data/SpectrumFileRecord.h"
#include "device/Spectrometer.h"
#include "models/TableModel.h"
#include "models/Workspace.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/ToolBoxPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ModalAnswerer.h"
#include "support/SimulatedWindow.h"
#include "views/SpectrometerPlotView.h"
#include "views/ToolBoxView.h"
#include "views/WorkspaceFrame.h"
#include "views/WorkspaceView.h"
#include "widgets/SpectrumCurve.h"

#include "widgets/SpectrumListView.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QtTest>

namespace {

// Length of every simulated result; row PIXELS - 1 is the last table row.
constexpr int PIXELS = 16;
// Time allowed for live acquisitions with the simulated device to produce spectra or stop.
constexpr int WAIT_MS = 15000;
// Written to the clipboard before each copy, so a copy that writes nothing leaves this exact text
// behind.
const QString UNTOUCHED = QStringLiteral("untouched clipboard");

// Example: ramp(16, 400.0, 1.0) gives 400 up to 415.
QVector<double> ramp(int count, double first, double step) {
    QVector<double> values;
    for (int i = 0; i < count; ++i)
        values << first + step * i;
    return values;
}

// The main window with the simulated spectrometer behind its port factory; without a device
// unless `connected`, with wavelengths 400, 401, ... nm.
struct Window {
    // connected decides whether the simulated device is attached, which the acquisition tests
    // need.
    explicit Window(bool connected = false) {
        initWithSimulatedDevice(window, connected, ramp(PIXELS, 400.0, 1.0));
    }

    // A processed result: PIXELS values from `first` in steps of `step`.
    void result(double first = 100.0, double step = 0.25) const {
        // With the defaults, values run from 100 to 100 + 0.25 * 15 = 103.75.
        emit spectrometer->update_ws_signal(ramp(PIXELS, first, step));
    }
    void designatedResult(bool background, double level) const {
        // previous_mode is copied from the processor's current measurement mode before the
        // background or reference flag is raised.
        MainWindowPresenter* main = window.main_window_presenter;
        main->previous_mode = spectrometer->processor->measurement_mode();
        (background ? main->set_as_background : main->set_as_reference) = true;
        // A flat spectrum, so every table row shows the same value, such as 3.00.
        emit spectrometer->update_ws_signal(QVector<double>(PIXELS, level));
    }
    // In these tests a result followed by keep and another result leaves two rows, and three
    // result-and-keep rounds leave three.
    void keep() const { view->frame()->keep_spectrum_action->trigger(); }
    void setCurrentRow(int row) const {
        // ClearAndSelect makes the row both current and the only selection; the presenter follows
        // the current row.
        list()->selectionModel()->setCurrentIndex(model()->index(row, 0),
                                                  QItemSelectionModel::ClearAndSelect);
    }
    // Cells are (row, column) pairs in the table model. An empty list leaves nothing selected.
    void selectCells(const QList<QPair<int, int>>& cells) const {
        QItemSelectionModel* selection = toolbox->data_table_view->selectionModel();
        selection->clearSelection();
        for (const auto& cell : cells)
            selection->select(table()->index(cell.first, cell.second), QItemSelectionModel::Select);
    }
    // The display text of every column, so an empty cell reads as an empty string.
    QStringList rowTexts(int row) const {
        QStringList texts;
        for (int column = 0; column < table()->columnCount(); ++column)
            texts << table()->index(row, column).data().toString();
        return texts;
    }

    QStandardItemModel* model() const { return view->workspace_model->list_view_model; }
    Workspace* workspace() const { return view->workspace_model; }
    SpectrumListView* list() const { return view->workspace_list_view(); }
    TableModel* table() const { return presenter->table_model; }
    SpectrometerPlotPresenter* plot() const { return window.plot_view()->presenter; }

    // Members are initialised in declaration order, so the window exists before the pointers below
    // are read from it.
    MainWindow window{nullptr};
    Spectrometer* const spectrometer = window.spectrometer;
    WorkspaceView* const view = window.workspace_view();
    ToolBoxView* const toolbox = window.toolbox_view();
    ToolBoxPresenter* const presenter = toolbox->toolbox_presenter;
};

// Wavelengths run from 321.5 nm in 0.5 steps to 329.0. Smoothed, background and reference are all
// zero, so the table shows 0.00 rather than blanks. The device value looks like markup, and the
// colour text becomes rgb(12, 200, 45).
SpectrumFileRecord fileRecord() {
    SpectrumFileRecord record;
    record.Wavelength = ramp(PIXELS, 321.5, 0.5);
    record.Intensity = QVector<double>(PIXELS, 7.0);
    record.smoothed = QVector<double>(PIXELS, 0.0);
    record.bg_data = QVector<double>(PIXELS, 0.0);
    record.ref_data = QVector<double>(PIXELS, 0.0);
    record.metadata = {
        {QStringLiteral("Name"), QStringLiteral("Neon lamp")},
        {QStringLiteral("Timestamp"), QStringLiteral("2024-Mar-05 14:03:09")},
        {QStringLiteral("Device"), QStringLiteral("<b>Spectrometer</b> (ttyUSB0)")},
        {QStringLiteral("Comments"), QStringLiteral("first line")},
        {QStringLiteral("Colour"), QStringLiteral("(12: 200: 45)")},
        {QStringLiteral("Integration Time (ms)"), QStringLiteral("100.0")},
        {QStringLiteral("Accumulation Number"), QStringLiteral("2")},
        {QStringLiteral("Averaging Number"), QStringLiteral("3")},
        {QStringLiteral("Delay Time"), QStringLiteral("0.5")},
        {QStringLiteral("Trigger Mode"), QStringLiteral("Internal")},
        {QStringLiteral("Measurement Type"), QStringLiteral("Transmission/Reflection")},
    };
    return record;
}

// The six measurement labels, in the order the expected lists use.
QStringList labelTexts(const ToolBoxView* view) {
    return {view->itime_label->text(),   view->acc_label->text(),
            view->avg_label->text(),     view->delay_label->text(),
            view->trigger_label->text(), view->measurement_label->text()};
}

using Cells = QList<QPair<int, int>>;

} // namespace

// Lets Cells serve as a QTest data column.
Q_DECLARE_METATYPE(Cells)

class ToolBoxTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QuorixResources::init();
        // These types travel in the table model's layoutChanged signal, which the acquisition
        // tests spy on.
        qRegisterMetaType<QList<QPersistentModelIndex>>();
        qRegisterMetaType<QAbstractItemModel::LayoutChangeHint>();
    }

    void startsEmptyAndClearsToNothing();
    void keepsItsSmallTypeAcrossThemeSwitches();
    void afterDeletingShowsTheNewCurrentRow_data();
    void afterDeletingShowsTheNewCurrentRow();
    void showsALoadedSpectrum();
    void tableCells_data();
    void tableCells();

    void copy_data();
    void copy();
    void contextMenuOnlyOnTheDataTab_data();
    void contextMenuOnlyOnTheDataTab();

    void renaming_data();
    void renaming();
    void commentGoesToItsOwnSpectrum();
    void colour_data();
    void colour();
    void editsWithoutACurrentRowChangeNothing();

    void lockedWhileContinuousAndNoRedrawUntilStop();
    void singleShotResultIsShownAtOnce();
};

// --- showing ------------------------------------------------------------------------------------

void ToolBoxTest::startsEmptyAndClearsToNothing() {
    Window w;
    const QStringList captions{"Integration Time: ", "Accumulation Number: ", "Averaging Number: ",
                               "Delay Time: ",       "Trigger Mode: ",        "Measurement Type: "};
    // With no spectrum yet, the labels show bare captions without units.
    QCOMPARE(labelTexts(w.toolbox), captions);
    QVERIFY(w.toolbox->colour_button->isHidden());
    QCOMPARE(w.table()->rowCount(), 0);

    w.result();
    QVERIFY(!w.toolbox->colour_button->isHidden());
    QCOMPARE(w.toolbox->spectrum_name_edit->text(), QStringLiteral("Spectrum 1"));
    QCOMPARE(w.table()->rowCount(), PIXELS);

    // Answers the message box that clearing all brings up.
    ModalAnswerer answerer(QMessageBox::Yes);
    w.view->frame()->clear_all_action->trigger();
    QVERIFY(!w.presenter->current_spectrum);
    QCOMPARE(w.table()->rowCount(), 0);
    QVERIFY(w.toolbox->colour_button->isHidden());
    QCOMPARE(w.toolbox->spectrum_name_edit->text(), QString());
    QCOMPARE(w.toolbox->timestamp_label_info->text(), QString());
    QCOMPARE(w.toolbox->device_used_label_info->text(), QString());
    QCOMPARE(w.toolbox->comments_edit->toPlainText(), QString());
    // After clearing, the integration time and delay labels keep their units with an empty value,
    // unlike the captions at start.
    QCOMPARE(labelTexts(w.toolbox),
             (QStringList{"Integration Time:  ms", "Accumulation Number: ", "Averaging Number: ",
                          "Delay Time:  s", "Trigger Mode: ", "Measurement Type: "}));
}

// The narrow panel's texts stay small when the theme (and with it the style sheet) changes, so
// nothing in it is cut off.
void ToolBoxTest::keepsItsSmallTypeAcrossThemeSwitches() {
    Window w;
    w.window.show();
    w.result();
    // name_label has no member of its own and is found by object name.
    const QList<QWidget*> texts{w.toolbox->findChild<QWidget*>(QStringLiteral("name_label")),
                                w.toolbox->spectrum_name_edit, w.toolbox->timestamp_label_info,
                                w.toolbox->comments_edit, w.toolbox->itime_label};
    // Toggling twice covers both themes. processEvents lets the new style reach the widgets before
    // the fonts are read.
    for (int i = 0; i < 2; ++i) {
        w.window.toggle_dark_mode_action->trigger();
        QCoreApplication::processEvents();
        for (QWidget* text : texts)
            QVERIFY2(text->font().pointSizeF() <= 8.0,
                     qPrintable(QStringLiteral("%1 at %2 pt")
                                    .arg(text->objectName())
                                    .arg(text->font().pointSizeF())));
    }
}

void ToolBoxTest::afterDeletingShowsTheNewCurrentRow_data() {
    QTest::addColumn<int>("deleted");
    QTest::newRow("first row") << 0;
    QTest::newRow("middle row") << 1;
    QTest::newRow("last row") << 2;
}

// Whichever row goes, the toolbox ends up showing the spectrum of the row that is current
// afterwards, never the deleted one.
void ToolBoxTest::afterDeletingShowsTheNewCurrentRow() {
    QFETCH(int, deleted);
    Window w;
    for (int i = 0; i < 3; ++i) {
        // Results start at 100, 200 and 300, so each spectrum's first value tells which one the
        // table shows.
        w.result(100.0 * (i + 1));
        w.keep();
    }
    QCOMPARE(w.workspace()->count(), 3);
    // The shared pointer is held, so identity with the deleted spectrum can be checked afterwards.
    const std::shared_ptr<Spectrum> gone = w.workspace()->getSpectrum(deleted);
    w.setCurrentRow(deleted);
    QCOMPARE(w.presenter->current_spectrum, gone);

    w.view->frame()->delete_action->trigger();
    QCOMPARE(w.workspace()->count(), 2);
    const int current = w.list()->currentIndex().row();
    QVERIFY(current >= 0);
    QVERIFY(w.presenter->current_spectrum != gone);
    QCOMPARE(w.presenter->current_spectrum, w.workspace()->getSpectrum(current));
    QCOMPARE(w.toolbox->spectrum_name_edit->text(), w.workspace()->getSpectrum(current)->name());
    // Column 1 of row 0 is the current spectrum's first value with two decimals; for example, 200
    // reads 200.00.
    QCOMPARE(w.rowTexts(0).at(1),
             QString::number(w.workspace()->getSpectrum(current)->data().at(0), 'f', 2));
}

void ToolBoxTest::showsALoadedSpectrum() {
    Window w;
    // updateWorkspace reports whether the record was taken in.
    QVERIFY(w.view->workspace_view_presenter->updateWorkspace(fileRecord()));
    ToolBoxView* view = w.toolbox;
    QCOMPARE(view->spectrum_name_edit->text(), QStringLiteral("Neon lamp"));
    QCOMPARE(view->timestamp_label_info->text(), QStringLiteral("2024-Mar-05 14:03:09"));
    // Text read from a file is shown as it stands, never as markup.
    QCOMPARE(view->device_used_label_info->text(), QStringLiteral("<b>Spectrometer</b> (ttyUSB0)"));
    for (const QLabel* label : {view->timestamp_label_info, view->device_used_label_info,
                                view->itime_label, view->measurement_label})
        QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(view->comments_edit->toPlainText(), QStringLiteral("first line"));
    QCOMPARE(labelTexts(view),
             (QStringList{"Integration Time: 100.0 ms", "Accumulation Number: 2",
                          "Averaging Number: 3", "Delay Time: 0.5 s", "Trigger Mode: Internal",
                          "Measurement Type: Transmission/Reflection"}));
    // The file's (12: 200: 45) becomes rgb(12, 200, 45) in the button's style sheet.
    QCOMPARE(view->colour_button->styleSheet(),
             QStringLiteral("background-color: rgb(12, 200, 45)"));
}

void ToolBoxTest::tableCells_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("first_row");
    QTest::addColumn<QStringList>("last_row");

    // The ordinary spectrum is measured as plain "Intensity": no background or reference kept.
    QTest::newRow("ordinary spectrum") << "ordinary" << QStringList{"400.00", "100.00", "", "", ""}
                                       << QStringList{"415.00", "103.75", "", "", ""};
    // Smoothed values of 1.499 show as 1.50 with two decimals.
    QTest::newRow("smoothed spectrum")
        << "smoothed" << QStringList{"400.00", "100.00", "1.50", "", ""}
        << QStringList{"415.00", "103.75", "1.50", "", ""};
    QTest::newRow("background: its values in the Bg column")
        << "Bg" << QStringList{"400.00", "", "", "3.00", ""}
        << QStringList{"415.00", "", "", "3.00", ""};
    // A background at 3.0 comes first, then a reference at 9.125, which the table shows as 9.13
    // beside the background.
    QTest::newRow("reference: the background in force beside it")
        << "Ref" << QStringList{"400.00", "", "", "3.00", "9.13"}
        << QStringList{"415.00", "", "", "3.00", "9.13"};
    // Zeros read from a file show as 0.00, while a measured spectrum leaves absent columns empty.
    QTest::newRow("loaded file with zeros")
        << "loaded" << QStringList{"321.50", "7.00", "0.00", "0.00", "0.00"}
        << QStringList{"329.00", "7.00", "0.00", "0.00", "0.00"};
}

void ToolBoxTest::tableCells() {
    QFETCH(QString, kind);
    QFETCH(QStringList, first_row);
    QFETCH(QStringList, last_row);

    Window w;
    if (kind == QLatin1String("ordinary") || kind == QLatin1String("smoothed")) {
        w.result();
        if (kind == QLatin1String("smoothed")) {
            // The presenter is told to refresh after the smoothed data is set directly.
            w.workspace()->lastSpectrum()->setSmoothedData(QVector<double>(PIXELS, 1.499));
            w.view->workspace_view_presenter->updateToolboxData();
        }
    } else if (kind == QLatin1String("loaded")) {
        QVERIFY(w.view->workspace_view_presenter->updateWorkspace(fileRecord()));
    } else {
        // For Ref, a background is recorded first, so one is in force when the reference arrives.
        if (kind == QLatin1String("Ref"))
            w.designatedResult(true, 3.0);
        w.designatedResult(kind == QLatin1String("Bg"), kind == QLatin1String("Bg") ? 3.0 : 9.125);
    }
    QCOMPARE(w.table()->rowCount(), PIXELS);
    QCOMPARE(w.rowTexts(0), first_row);
    QCOMPARE(w.rowTexts(PIXELS - 1), last_row);
    // The view shows the same: it was told of the new rows.
    QCOMPARE(w.toolbox->data_table_view->model()->rowCount(), PIXELS);
}

// --- copying ------------------------------------------------------------------------------------

void ToolBoxTest::copy_data() {
    QTest::addColumn<Cells>("cells");
    QTest::addColumn<bool>("by_menu");
    QTest::addColumn<double>("step");
    QTest::addColumn<QString>("text");

    // Intensity 100, 100 + step, ...; smoothed 50, 50.5, ... (row 2 reads 100.5 and 51). The
    // whole value is copied, not the two decimals the table shows.
    QTest::newRow("intensity of row 2 and smoothed of row 4")
        << Cells{{2, 1}, {4, 2}} << false << 0.25 << "100.5,\r\n,\r\n,52.0\r\n";
    QTest::newRow("the same through the menu")
        << Cells{{4, 2}, {2, 1}} << true << 0.25 << "100.5,\r\n,\r\n,52.0\r\n";
    QTest::newRow("one cell") << Cells{{0, 0}} << false << 0.25 << "400.0\r\n";
    QTest::newRow("a block") << Cells{{0, 0}, {0, 1}, {1, 0}, {1, 1}} << true << 0.25
                             << "400.0,100.0\r\n401.0,100.25\r\n";
    // 100 + 0.0123 * 1; the table would show 100.01.
    QTest::newRow("a value finer than the table shows")
        << Cells{{1, 1}} << false << 0.0123 << "100.0123\r\n";
    // Rows 1 and 3 of column 0; the unselected row between them copies as a quoted empty string.
    QTest::newRow("one column with a gap")
        << Cells{{1, 0}, {3, 0}} << false << 0.25 << "401.0\r\n\"\"\r\n403.0\r\n";
    // Column 3, the background column, is empty for an ordinary spectrum and copies as a quoted
    // empty string.
    QTest::newRow("an empty cell alone") << Cells{{5, 3}} << false << 0.25 << "\"\"\r\n";
    // With nothing selected, neither the shortcut nor the menu touches the clipboard.
    QTest::newRow("nothing selected") << Cells{} << false << 0.25 << UNTOUCHED;
    QTest::newRow("nothing selected, menu") << Cells{} << true << 0.25 << UNTOUCHED;
}

void ToolBoxTest::copy() {
    QFETCH(Cells, cells);
    QFETCH(bool, by_menu);
    QFETCH(double, step);
    QFETCH(QString, text);

    Window w;
    w.result(100.0, step);
    // The smoothed values run 50, 50.5, 51, and so on.
    w.workspace()->lastSpectrum()->setSmoothedData(ramp(PIXELS, 50.0, 0.5));
    w.view->workspace_view_presenter->updateToolboxData();
    w.selectCells(cells);
    QApplication::clipboard()->setText(UNTOUCHED);

    if (by_menu) {
        // The menu is built only on the Data tab, so that tab is made current first.
        w.toolbox->toolbox_tab_widget->setCurrentWidget(w.toolbox->data_tab);
        QWidget* viewport = w.toolbox->data_table_view->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                viewport->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(viewport, &event);
        QVERIFY(w.toolbox->menu);
        // The first action is Copy.
        w.toolbox->menu->actions().first()->trigger();
        w.toolbox->menu->close();
    } else {
        // The platform's Copy shortcut, Ctrl+C as the menu test shows.
        QTest::keySequence(w.toolbox->data_table_view, QKeySequence::Copy);
    }
    QCOMPARE(QApplication::clipboard()->text(), text);
}

void ToolBoxTest::contextMenuOnlyOnTheDataTab_data() {
    QTest::addColumn<bool>("data_tab");
    QTest::newRow("Spectrum tab: no menu") << false;
    QTest::newRow("Data tab: the Copy menu") << true;
}

void ToolBoxTest::contextMenuOnlyOnTheDataTab() {
    QFETCH(bool, data_tab);

    Window w;
    w.result();
    ToolBoxView* view = w.toolbox;
    view->toolbox_tab_widget->setCurrentWidget(data_tab ? view->data_tab : view->spectrum_tab);
    // A right click where no child has a menu of its own.
    QWidget* target =
        data_tab ? view->data_table_view->viewport() : static_cast<QWidget*>(view->spectrum_tab);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(3, 3), target->mapToGlobal({3, 3}));
    QApplication::sendEvent(target, &event);

    // menu stays null unless the Data tab asked for it.
    QCOMPARE(!view->menu.isNull(), data_tab);
    if (data_tab) {
        QVERIFY(view->menu->isVisible());
        const QList<QAction*> actions = view->menu->actions();
        QCOMPARE(actions.size(), 1);
        QCOMPARE(actions.first()->text(), QStringLiteral("Copy"));
        QCOMPARE(actions.first()->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
        view->menu->close();
    }
}

// --- editing ------------------------------------------------------------------------------------

void ToolBoxTest::renaming_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << "Neon lamp";
    // The name is stored and shown as typed, and an empty name is accepted too.
    QTest::newRow("markup-looking name") << "<b>x</b> & <i>y";
    QTest::newRow("empty name") << "";
}

void ToolBoxTest::renaming() {
    QFETCH(QString, name);

    Window w;
    w.result();
    w.keep();
    w.result(200.0);
    w.setCurrentRow(0);
    const std::shared_ptr<Spectrum> first = w.workspace()->getSpectrum(0);
    // Index and visible plot count are saved to show that renaming changes neither.
    const int index = first->index();
    const int visible = w.plot()->visible_plots_no;
    int changes = 0;
    // Counts list item changes, to show a second editingFinished without typing writes nothing.
    QObject::connect(w.model(), &QStandardItemModel::itemChanged, [&changes] { ++changes; });

    QLineEdit* box = w.toolbox->spectrum_name_edit;
    box->setText(name);
    // Emitted directly, as when the box loses focus or Return is pressed.
    emit box->editingFinished();

    QCOMPARE(w.model()->item(0)->text(), name);
    QCOMPARE(first->name(), name);
    QCOMPARE(first->index(), index);
    QCOMPARE(box->text(), name);
    QCOMPARE(w.presenter->current_spectrum, first);
    // The other row keeps its generated name.
    QCOMPARE(w.model()->item(1)->text(), QStringLiteral("Spectrum 2"));
    QCOMPARE(w.plot()->visible_plots_no, visible);
    const int after_rename = changes;

    // Leaving the box again without typing changes nothing.
    emit box->editingFinished();
    QCOMPARE(w.model()->item(0)->text(), name);
    QCOMPARE(changes, after_rename);
}

void ToolBoxTest::commentGoesToItsOwnSpectrum() {
    Window w;
    w.result();
    w.keep();
    w.result(200.0);
    // The comment holds markup, a less-than sign and a newline, all of which must be stored
    // exactly.
    const QString comment = QStringLiteral("<b>lamp</b> warm, 1 < 2\nsecond line");

    QTextEdit* box = w.toolbox->comments_edit;
    box->setFocus();
    box->setPlainText(comment);
    QCOMPARE(w.workspace()->getSpectrum(1)->comment(), comment);

    // Another spectrum shows its own (empty) comment and keeps it.
    w.setCurrentRow(0);
    QCOMPARE(box->toPlainText(), QString());
    QCOMPARE(w.workspace()->getSpectrum(0)->comment(), QString());
    QCOMPARE(w.workspace()->getSpectrum(1)->comment(), comment);

    // Typing goes into the current one, character by character.
    QTest::keyClicks(box, QStringLiteral("a<"));
    QCOMPARE(w.workspace()->getSpectrum(0)->comment(), QStringLiteral("a<"));

    w.setCurrentRow(1);
    QCOMPARE(box->toPlainText(), comment);
    QCOMPARE(w.workspace()->getSpectrum(1)->comment(), comment);
}

void ToolBoxTest::colour_data() {
    QTest::addColumn<bool>("chosen");
    QTest::newRow("colour chosen") << true;
    QTest::newRow("dialog cancelled") << false;
}

void ToolBoxTest::colour() {
    QFETCH(bool, chosen);

    Window w;
    w.result();
    w.keep();
    w.result(200.0);
    w.setCurrentRow(0);
    const std::shared_ptr<Spectrum> first = w.workspace()->getSpectrum(0);
    // The colour and button style before the click; a cancelled dialog must leave both.
    const Rgb before = first->colour();
    const QString style = w.toolbox->colour_button->styleSheet();
    QCOMPARE(style, QStringLiteral("background-color: rgb(%1, %2, %3)")
                        .arg(before.red)
                        .arg(before.green)
                        .arg(before.blue));

    QColor offered;
    QWidget* parent = nullptr;
    std::unique_ptr<ModalAnswerer> answerer;
    if (chosen) {
        // Replaces the colour dialog, recording the parent and initial colour it is given, and
        // answers 10, 20, 30.
        w.presenter->colour_chooser = [&](QWidget* dialog_parent, const QColor& initial) {
            parent = dialog_parent;
            offered = initial;
            return QColor(10, 20, 30);
        };
    } else {
        // The real colour dialog, closed without a choice.
        answerer = std::make_unique<ModalAnswerer>();
    }
    QTest::mouseClick(w.toolbox->colour_button, Qt::LeftButton);

    const Rgb expected = chosen ? Rgb{10, 20, 30} : before;
    const QColor expected_colour(expected.red, expected.green, expected.blue);
    if (chosen) {
        // The dialog is parented to the main window and opens on the spectrum's current colour.
        QCOMPARE(parent, static_cast<QWidget*>(&w.window));
        QCOMPARE(offered, QColor(before.red, before.green, before.blue));
    }
    QCOMPARE(first->colour(), expected);
    // The new colour reaches the list item's text, the plot item's colour and pen, and the button.
    QCOMPARE(w.model()->item(0)->foreground().color(), expected_colour);
    QCOMPARE(w.plot()->plotDataItems().at(0).colour, expected);
    QCOMPARE(w.plot()->plotDataItems().at(0).plot->pen().color(), expected_colour);
    QCOMPARE(w.toolbox->colour_button->styleSheet(),
             QStringLiteral("background-color: rgb(%1, %2, %3)")
                 .arg(expected.red)
                 .arg(expected.green)
                 .arg(expected.blue));
    // The other spectrum keeps its colour.
    QCOMPARE(w.plot()->plotDataItems().at(1).colour, w.workspace()->getSpectrum(1)->colour());
}

void ToolBoxTest::editsWithoutACurrentRowChangeNothing() {
    Window w;
    w.result();
    // Clears the current index, so the toolbox has no row to write to.
    w.list()->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    QVERIFY(!w.list()->currentIndex().isValid());
    const std::shared_ptr<Spectrum> spectrum = w.workspace()->getSpectrum(0);
    const Rgb colour = spectrum->colour();
    bool asked = false;
    // Flags whether the colour chooser was consulted at all.
    w.presenter->colour_chooser = [&](QWidget*, const QColor&) {
        asked = true;
        return QColor(1, 2, 3);
    };

    w.toolbox->spectrum_name_edit->setText(QStringLiteral("Other"));
    emit w.toolbox->spectrum_name_edit->editingFinished();
    w.toolbox->comments_edit->setPlainText(QStringLiteral("note"));
    QTest::mouseClick(w.toolbox->colour_button, Qt::LeftButton);

    // The name, comment and colour all stay as they were, and the chooser was never asked.
    QCOMPARE(spectrum->name(), QStringLiteral("Spectrum 1"));
    QCOMPARE(w.model()->item(0)->text(), QStringLiteral("Spectrum 1"));
    QCOMPARE(spectrum->comment(), QString());
    QVERIFY(!asked);
    QCOMPARE(spectrum->colour(), colour);
}

// --- acquisition --------------------------------------------------------------------------------

void ToolBoxTest::lockedWhileContinuousAndNoRedrawUntilStop() {
    Window w(true);
    ToolBoxView* view = w.toolbox;
    // Spies on emitted spectra and on both ways the table can tell its view about new rows.
    QSignalSpy spectra(w.spectrometer, &Spectrometer::update_ws_signal);
    QSignalSpy layouts(w.table(), &TableModel::layoutChanged);
    QSignalSpy resets(w.table(), &TableModel::modelReset);

    // A continuous run locks the comment and colour, while the name stays editable.
    w.window.continuous_data_action->trigger();
    QVERIFY(!view->comments_edit->isEnabled());
    QVERIFY(!view->colour_button->isEnabled());
    QVERIFY(view->spectrum_name_edit->isEnabled());
    // At least three spectra, so the lock is checked while the run goes on.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 3, WAIT_MS);
    QVERIFY(!view->comments_edit->isEnabled());
    QVERIFY(!view->colour_button->isEnabled());
    // During the run the button shows plain red instead of the spectrum's colour.
    QCOMPARE(view->colour_button->styleSheet(), QStringLiteral("background-color: red"));
    // The table's rows change, but it is not redrawn while the run goes on.
    QCOMPARE(layouts.count() + resets.count(), 0);
    QVERIFY(w.table()->rowCount() > 0);

    w.window.stop_data_action->trigger();
    // Waits until the device task has really ended before checking the unlocked state.
    QTRY_VERIFY_WITH_TIMEOUT(!w.spectrometer->taskActive(), WAIT_MS);
    QVERIFY(view->comments_edit->isEnabled());
    QVERIFY(view->colour_button->isEnabled());
    QVERIFY(layouts.count() + resets.count() > 0);
    // After the stop, the view's row count matches the last spectrum's wavelengths.
    QCOMPARE(view->data_table_view->model()->rowCount(),
             w.workspace()->lastSpectrum()->wavs().size());
    const Rgb colour = w.presenter->current_spectrum->colour();
    QCOMPARE(view->colour_button->styleSheet(), QStringLiteral("background-color: rgb(%1, %2, %3)")
                                                    .arg(colour.red)
                                                    .arg(colour.green)
                                                    .arg(colour.blue));
}

void ToolBoxTest::singleShotResultIsShownAtOnce() {
    Window w(true);
    ToolBoxView* view = w.toolbox;
    QSignalSpy spectra(w.spectrometer, &Spectrometer::update_ws_signal);
    QSignalSpy layouts(w.table(), &TableModel::layoutChanged);
    QSignalSpy resets(w.table(), &TableModel::modelReset);

    w.window.single_shot_data_action->trigger();
    // Nothing is locked for a single spectrum.
    QVERIFY(view->comments_edit->isEnabled());
    QVERIFY(view->colour_button->isEnabled());
    // Exactly one spectrum, and the task has finished.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() == 1 && !w.spectrometer->taskActive(), WAIT_MS);

    // However the frame task's timing fell, the table was told and the button shows the colour.
    QVERIFY(layouts.count() + resets.count() > 0);
    QCOMPARE(view->data_table_view->model()->rowCount(),
             w.workspace()->lastSpectrum()->wavs().size());
    const Rgb colour = w.workspace()->lastSpectrum()->colour();

    // The measurement labels show each value as the spectrum's file writes it.
    const QString line =
        QString::fromUtf8(SpectrumFile::metadataLine(*w.workspace()->lastSpectrum())).trimmed();
    QMap<QString, QString> fields;
    for (const QString& field : line.split(QLatin1Char(';'))) {
        const int separator = field.indexOf(QLatin1String(":: "));
        fields.insert(field.left(separator), field.mid(separator + 3));
    }
    QCOMPARE(labelTexts(view),
             (QStringList{
                 QStringLiteral("Integration Time: %1 ms").arg(fields["Integration Time (ms)"]),
                 QStringLiteral("Accumulation Number: %1").arg(fields["Accumulation Number"]),
                 QStringLiteral("Averaging Number: %1").arg(fields["Averaging Number"]),
                 QStringLiteral("Delay Time: %1 s").arg(fields["Delay Time"]),
                 QStringLiteral("Trigger Mode: %1").arg(fields["Trigger Mode"]),
                 QStringLiteral("Measurement Type: %1").arg(fields["Measurement Type"]),
             }));
    // The integration time carries one decimal, such as 100.0 ms.
    QVERIFY(view->itime_label->text().endsWith(QLatin1String(".0 ms")));

    QCOMPARE(view->colour_button->styleSheet(), QStringLiteral("background-color: rgb(%1, %2, %3)")
                                                    .arg(colour.red)
                                                    .arg(colour.green)
                                                    .arg(colour.blue));
}

QTEST_MAIN(ToolBoxTest)

#include "ToolBoxTest.moc"
