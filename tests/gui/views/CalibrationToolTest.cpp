/*
 * Drives the wavelength calibration tool end to end through the main window, which is set up
 * either with the simulated device or on an emulator process reached through its port path.
 * Spectra enter the workspace by emitting update_ws_signal, and a CalibrationView is then built on
 * the checked spectrum. Helpers fill and read back the points table as pairs of texts, select
 * cells, map plot coordinates to canvas pixels, and press Calibrate and wait for the background
 * task to end. ModalAnswerer records and answers the message boxes the tool raises. Device
 * coefficients are read back with poly queries, and wavelengths compared before and after closing
 * show whether the device was re-read.
 */
#include "data/SpectrumFileRecord.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/CalibrationPresenter.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "serial/COMObject.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/EmulatorProcess.h"
#include "support/ModalAnswerer.h"
#include "support/SimulatedWindow.h"
#include "support/StartupDialog.h"
#include "views/CalibrationPlotView.h"
#include "views/CalibrationToolView.h"
#include "views/CalibrationView.h"
#include "views/WorkspaceView.h"
#include "widgets/RunnerProgress.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QDir>
#include <QDoubleSpinBox>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSemaphore>
#include <QSpinBox>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_marker.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <cmath>
#include <memory>

namespace {

// PIXELS is the length of every spectrum fed to the simulated window; WAIT_MS bounds every wait
// for the background task, a box or a button.
constexpr int PIXELS = 16;
constexpr int WAIT_MS = 15000;

// Returns count values first, first + step, ...; ramp(3, 400, 1) gives 400, 401, 402. A count of
// zero or less gives an empty vector.
QVector<double> ramp(int count, double first, double step) {
    QVector<double> values;
    for (int i = 0; i < count; ++i)
        values << first + step * i;
    return values;
}

// Table contents: one entry per row, the Pixel and Wavelength texts (empty: no cell).
using Rows = QList<QPair<QString, QString>>;

// Setting the row count to zero first drops every earlier item. An empty text leaves its cell
// without an item, which tableRows reads back as empty, so {"", "600"} makes a row with no pixel
// cell. The third column is never touched.
void fillTable(QTableWidget* table, const Rows& rows) {
    table->setRowCount(0);
    table->setRowCount(rows.size());
    for (int row = 0; row < rows.size(); ++row) {
        if (!rows[row].first.isEmpty())
            table->setItem(row, 0, new QTableWidgetItem(rows[row].first));
        if (!rows[row].second.isEmpty())
            table->setItem(row, 1, new QTableWidgetItem(rows[row].second));
    }
}

// Reads only the first two columns, turning a missing item into an empty string, so the result
// compares directly with the Rows handed to fillTable.
Rows tableRows(const QTableWidget* table) {
    Rows rows;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* pixel = table->item(row, 0);
        const QTableWidgetItem* wavelength = table->item(row, 1);
        rows << qMakePair(pixel ? pixel->text() : QString(),
                          wavelength ? wavelength->text() : QString());
    }
    return rows;
}

// A row below zero leaves nothing selected; otherwise ClearAndSelect makes the given cell the only
// selection.
void selectCell(QTableWidget* table, int row, int column) {
    table->clearSelection();
    if (row >= 0)
        table->selectionModel()->select(table->model()->index(row, column),
                                        QItemSelectionModel::ClearAndSelect);
}

// The main window with the simulated device connected (the calibration is written to it), its
// wavelengths 400, 401, ... nm, and measured spectra put into its workspace the way acquisition
// delivers them.
struct Window {
    // With simulated set, the device is connected and its wavelengths become 400 to 415 nm.
    // Without it, only the interface is built, so a test can open its own port, as the emulator
    // tests do.
    explicit Window(bool simulated = true) {
        if (simulated) {
            initWithSimulatedDevice(window, true);
            window.spectrometer->wavelengths = ramp(PIXELS, 400.0, 1.0);
        } else {
            initUIWithoutConnecting(window);
        }
    }

    // A processed result: PIXELS values from `first` in steps of `step`; it becomes the only
    // checked spectrum.
    void result(double first = 100.0, double step = 25.0) const {
        emit window.spectrometer->update_ws_signal(ramp(PIXELS, first, step));
    }
    // Checks the given row and unchecks every other; a row outside the model unchecks all.
    void checkOnly(int row) const {
        QStandardItemModel* model = workspace()->list_view_model;
        for (int r = 0; r < model->rowCount(); ++r)
            model->item(r)->setCheckState(r == row ? Qt::Checked : Qt::Unchecked);
    }
    Workspace* workspace() const { return window.workspace_view()->workspace_model; }

    MainWindow window{nullptr};
};

// The calibration tool on the window's checked spectrum, shown (not run modally), without the
// device pauses.
struct Tool {
    // The view is a child of the main window. Swapping in the no-op sleeper before anything is
    // pressed means every device write in a test runs with no waits.
    explicit Tool(Window& w)
        : view(std::make_unique<CalibrationView>(&w.window)) {
        presenter()->polynomial.setSleeper([](double) {});
        view->show();
    }

    CalibrationPresenter* presenter() const { return view->cal_presenter; }
    QTableWidget* table() const { return view->cal_table(); }
    CalibrationToolView* tools() const { return view->cal_toolbox; }
    CalibrationPlotView* plot() const { return view->cal_plot; }
    WhitePlot* plotWindow() const { return plot()->plot_window; }
    // The visible ranges of an unzoomed full frame.
    void fullFrameRanges() const {
        // These ranges match the pixel editor's upper bound of 3695; the pointer-tip rows are
        // written for exactly these ranges.
        plotWindow()->setAxisScale(QwtPlot::xBottom, 0.0, 3695.0);
        plotWindow()->setAxisScale(QwtPlot::yLeft, 0.0, 66000.0);
        plotWindow()->replot();
    }
    // Maps plot coordinates to a canvas pixel through the axes' current transforms, rounded to the
    // nearest pixel; it is only meaningful after the replot in fullFrameRanges or after the scales
    // settle.
    QPoint canvasPoint(double x, double y) const {
        return QPoint(int(std::lround(plotWindow()->transform(QwtPlot::xBottom, x))),
                      int(std::lround(plotWindow()->transform(QwtPlot::yLeft, y))));
    }
    // Presses Calibrate and waits until the task has ended and both buttons are back.
    bool calibrate() const {
        // The task ending and the two buttons being enabled again are checked together, because
        // they need not arrive at the same moment; the result is false if WAIT_MS passes first.
        tools()->calibrate_button->click();
        return QTest::qWaitFor(
            [this] {
                return !presenter()->calibrationRunning() &&
                       tools()->calibrate_button->isEnabled() && tools()->done_button->isEnabled();
            },
            WAIT_MS);
    }

    // The main window also owns the view as its parent, so a Tool must be declared after its
    // Window and destroyed before it; otherwise the unique_ptr would delete a view the window has
    // already deleted.
    std::unique_ptr<CalibrationView> view;
};

// Two rising points, pixel 100 at 404.66 nm and pixel 2000 at 696.54 nm. The emulator test expects
// the fitted line through pixels 99 and 1999.
const Rows TWO_LINES{{"100", "404.66"}, {"2000", "696.54"}};
// A spectrum file's content, as the file reader hands it over.
SpectrumFileRecord fileRecord() {
    // Sixteen wavelengths from 321.5 nm in steps of 0.5, a constant intensity of 7, zeroed
    // processing arrays, and metadata under the keys the reader uses. Put into the workspace, it
    // becomes the loaded spectrum the tool refuses.
    SpectrumFileRecord record;
    record.Wavelength = ramp(PIXELS, 321.5, 0.5);
    record.Intensity = QVector<double>(PIXELS, 7.0);
    record.smoothed = QVector<double>(PIXELS, 0.0);
    record.bg_data = QVector<double>(PIXELS, 0.0);
    record.ref_data = QVector<double>(PIXELS, 0.0);
    record.metadata = {
        {QStringLiteral("Name"), QStringLiteral("Neon lamp")},
        {QStringLiteral("Timestamp"), QStringLiteral("2024-Mar-05 14:03:09")},
        {QStringLiteral("Device"), QStringLiteral("Spectrometer")},
        {QStringLiteral("Comments"), QString()},
        {QStringLiteral("Colour"), QStringLiteral("(12: 200: 45)")},
        {QStringLiteral("Integration Time (ms)"), QStringLiteral("100.0")},
        {QStringLiteral("Accumulation Number"), QStringLiteral("1")},
        {QStringLiteral("Averaging Number"), QStringLiteral("1")},
        {QStringLiteral("Delay Time"), QStringLiteral("0.0")},
        {QStringLiteral("Trigger Mode"), QStringLiteral("Internal")},
        {QStringLiteral("Measurement Type"), QStringLiteral("Intensity")},
    };
    return record;
}

// The exact text of the box that refuses too few or non-rising points.
const QString REFUSED = QStringLiteral(
    "Minimum of 2 data points required for calibration, otherwise calibration is not monotonic.");

// The emulator's coefficient `n` as the device answers it; not a number when it does not.
double devicePoly(Spectrometer* spectrometer, int n) {
    // Sends the query for coefficient n, then parses what follows the first colon with the last
    // character dropped. With no colon, indexOf gives -1 and the whole answer less its last
    // character is parsed. No answer gives an empty text, which fails to parse and yields NaN, and
    // a NaN fails every comparison.
    const std::optional<QString> answer =
        spectrometer->sendCommand(QStringLiteral("<poly%1?>").arg(n).toLatin1());
    const QString text = answer.value_or(QString()).trimmed();
    const int colon = text.indexOf(QLatin1Char(':'));
    bool ok = false;
    const double value = text.mid(colon + 1).chopped(1).toDouble(&ok);
    return ok ? value : std::nan("");
}

// The window on the emulator, with a measured spectrum and old coefficients 300 + 0.2 x.
struct EmulatorWindow {
    // Opens the emulator's port and writes known old coefficients, so later steps can check they
    // are restored. It then keeps the wavelengths read when the port opened, and emits a spectrum
    // of 1000s sized to that table so the tool has a measured spectrum.
    EmulatorWindow() {
        spectrometer->selectCOM(
            COMObject(emulator.ptyPath(), QStringLiteral("Quorix Spectrometer")));
        for (const char* command : {"<poly0:300>", "<poly1:0.2>"})
            spectrometer->sendCommand(command);
        wavelengths = spectrometer->wavelengths;
        emit spectrometer->update_ws_signal(QVector<double>(wavelengths.size(), 1000.0));
    }
    // Members are built in declaration order: the emulator must exist before the window, and
    // spectrometer is read from the finished window, so this order must not change.
    EmulatorProcess emulator;
    Window w{false};
    Spectrometer* spectrometer = w.window.spectrometer;
    QVector<double> wavelengths;
};

} // namespace

// Registers Rows with the meta-type system so it can be held in a QVariant, such as a QTest data
// column.
Q_DECLARE_METATYPE(Rows)

// The wavelength calibration tool: the spectrum against pixel number, picking pixels on the
// plot, the table of points, and the calibration run with its answers and the device re-read.
class CalibrationToolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once, before every test, so the resources the views load are available.
    void initTestCase() { QuorixResources::init(); }

    void buildsTheToolAroundTheCheckedSpectrum();
    void titleShowsTheSpectrumsNumberNotItsRow();
    void tipFollowsThePointer_data();
    void tipFollowsThePointer();
    void realPointerMovesAndDoubleClickPicksThePixel();
    void doubleClickRules_data();
    void doubleClickRules();
    void cellsAreEditedWithBoundedSpinBoxes();
    void addAndDeleteRows();
    void refusedPointsExplainAndLeaveTheDeviceAlone();
    void successAnsweredNoKeepsTheToolOpenAndClosingRereads();
    void successAnsweredYesClosesAndRereads();
    void aLaterRefusalForgetsTheEarlierSuccess();
    void aTaskErrorIsExplainedAndDoesNotReread();
    void whileRunningTheButtonsAndTheCloseWait();
    void writesTheFitToTheDeviceAndRereadsItsWavelengths();
    void withoutAPortNothingIsSent();
    void aCommandNotAcknowledgedEndsTheWriteAndRestoreWritesTheOldCalibrationBack();
    void aDeviceLostDuringTheWriteIsReportedAndNothingIsReread();
    void opensOnlyForOneMeasuredSpectrum();
    void screenshot();
};

void CalibrationToolTest::buildsTheToolAroundTheCheckedSpectrum() {
    Window w;
    w.result(100.0, 25.0);
    Tool tool(w);

    // Shown with show() rather than exec(), the view still carries application modality.
    QCOMPARE(tool.view->windowModality(), Qt::ApplicationModal);
    QCOMPARE(tool.table()->rowCount(), 1);
    QCOMPARE(tool.table()->columnCount(), 3);
    QCOMPARE(tool.table()->horizontalHeaderItem(0)->text(), QStringLiteral("Pixel"));
    QCOMPARE(tool.table()->horizontalHeaderItem(1)->text(), QStringLiteral("Wavelength (nm)"));
    QCOMPARE(tool.table()->horizontalHeaderItem(2)->text(), QStringLiteral("Residual (nm)"));
    QCOMPARE(tool.table()->selectionMode(), QAbstractItemView::SingleSelection);
    // Plot on the left, toolbox on the right.
    QVERIFY(tool.plot()->geometry().right() < tool.tools()->geometry().left());
    // The toolbox keeps a width between 360 and 380 pixels.
    QVERIFY(tool.tools()->width() >= 360 && tool.tools()->width() <= 380);

    // The spectrum's raw values against the pixel numbers 1, 2, ..., in pure blue.
    SpectrumCurve* curve = tool.plot()->spectrum_curve;
    QVERIFY(curve);
    QCOMPARE(int(curve->dataSize()), PIXELS);
    for (int i = 0; i < PIXELS; ++i) {
        // Pixel numbers start at 1, one ahead of the curve's sample index.
        QCOMPARE(curve->sample(size_t(i)).x(), double(i + 1));
        QCOMPARE(curve->sample(size_t(i)).y(), 100.0 + 25.0 * i);
    }
    QCOMPARE(curve->pen().color(), QColor(0, 0, 255));
    QCOMPARE(curve->pen().widthF(), 0.75);
    // The view was fitted to the data, not left at the full frame.
    const QwtScaleDiv& xs = tool.plotWindow()->axisScaleDiv(QwtPlot::xBottom);
    const QwtScaleDiv& ys = tool.plotWindow()->axisScaleDiv(QwtPlot::yLeft);
    // An upper bound below 100 shows the x axis was fitted to the 16 pixels rather than kept at
    // the 3695-pixel frame.
    QVERIFY2(xs.lowerBound() <= 1.0 && xs.upperBound() >= PIXELS && xs.upperBound() < 100.0,
             qPrintable(QStringLiteral("%1 .. %2").arg(xs.lowerBound()).arg(xs.upperBound())));
    QVERIFY(ys.lowerBound() <= 100.0 && ys.upperBound() >= 100.0 + 25.0 * (PIXELS - 1));
    QVERIFY(ys.upperBound() < 66000.0);
}

void CalibrationToolTest::titleShowsTheSpectrumsNumberNotItsRow() {
    Window w;
    // Keeping spectra makes each result add a spectrum instead of replacing the last, so three
    // results give three rows.
    w.window.main_window_presenter->keepSpectra(true);
    w.result();
    w.result();
    w.result();
    // Drop the first: the spectrum numbered 2 now sits in row 0.
    w.workspace()->deleteSpectrum(0);
    w.checkOnly(0);
    // The workspace reports index 1 for row 0, while the title must read Spectrum 2.
    QCOMPARE(w.workspace()->checkedSpectraIndex(), QList<int>{1});
    Tool tool(w);
    QCOMPARE(tool.view->windowTitle(), QStringLiteral("Calibration | Spectrum 2"));
}

void CalibrationToolTest::tipFollowsThePointer_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("tipX");
    QTest::addColumn<QString>("tipText");
    QTest::addColumn<int>("mouseX");
    QTest::addColumn<bool>("clickable");
    // The tip follows the pointer up to x 3400 and beyond that sits 360 to its left: 3500 gives
    // 3140 and 3700 gives 3340. mouse_x truncates toward zero (812.7 gives 812, -0.7 gives 0).
    // Double-clicking is allowed only strictly inside both ranges, so x 0, y 66000, x 3700 and y
    // -10 are all refused.
    QTest::newRow("middle") << 812.7 << 20000.0 << 812.7 << "px: 812" << 812 << true;
    QTest::newRow("at 3400 the tip stays at the pointer")
        << 3400.0 << 20000.0 << 3400.0 << "px: 3400" << 3400 << true;
    QTest::newRow("beyond 3400 it moves left")
        << 3500.0 << 20000.0 << 3140.0 << "px: 3500" << 3500 << true;
    QTest::newRow("left of the range, cut towards zero")
        << -0.7 << 20000.0 << -0.7 << "px: 0" << 0 << false;
    QTest::newRow("on the left end") << 0.0 << 20000.0 << 0.0 << "px: 0" << 0 << false;
    QTest::newRow("right of the range")
        << 3700.0 << 20000.0 << 3340.0 << "px: 3700" << 3700 << false;
    QTest::newRow("below the range") << 500.0 << -10.0 << 500.0 << "px: 500" << 500 << false;
    QTest::newRow("on the top") << 500.0 << 66000.0 << 500.0 << "px: 500" << 500 << false;
}

void CalibrationToolTest::tipFollowsThePointer() {
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, tipX);
    QFETCH(QString, tipText);
    QFETCH(int, mouseX);
    QFETCH(bool, clickable);

    Window w;
    w.result();
    Tool tool(w);
    tool.fullFrameRanges();
    // Calling pointerAt directly skips mouse events, so the markers can be compared with exact
    // plot coordinates.
    tool.plot()->pointerAt(QPointF(x, y));

    CalibrationPlotView* plot = tool.plot();
    QCOMPARE(plot->vLine->xValue(), x);
    QCOMPARE(plot->hLine->yValue(), y);
    QCOMPARE(plot->pixel_tip->xValue(), tipX);
    // The tip label sits 3500 above the pointer's height.
    QCOMPARE(plot->pixel_tip->yValue(), y + 3500.0);
    QCOMPARE(plot->pixel_tip->label().text(), tipText);
    QCOMPARE(plot->mouse_x, mouseX);
    QCOMPARE(plot->double_clickable, clickable);
}

void CalibrationToolTest::realPointerMovesAndDoubleClickPicksThePixel() {
    Window w;
    w.result();
    Tool tool(w);
    QVERIFY(QTest::qWaitForWindowExposed(tool.view.get()));
    tool.fullFrameRanges();
    CalibrationPlotView* plot = tool.plot();
    QWidget* canvas = tool.plotWindow()->canvas();
    selectCell(tool.table(), 0, 0);
    const QPoint inside = tool.canvasPoint(1800.0, 30000.0);

    // A real move event sent to the canvas; the wait gives the plot time to act on it before its
    // state is read.
    QMouseEvent move(QEvent::MouseMove, inside, canvas->mapToGlobal(inside), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTRY_VERIFY_WITH_TIMEOUT(plot->double_clickable, WAIT_MS);
    const int picked = plot->mouse_x;
    // One canvas pixel spans a few device pixels at this zoom.
    QVERIFY2(std::abs(picked - 1800) < 20, qPrintable(QString::number(picked)));
    QVERIFY(plot->pixel_tip->label().text() == QStringLiteral("px: %1").arg(picked));

    // The selected cell (0, 0) of the tool's single empty row receives the picked pixel as text.
    QTest::mouseDClick(canvas, Qt::LeftButton, {}, inside);
    QVERIFY(tool.table()->item(0, 0));
    QCOMPARE(tool.table()->item(0, 0)->text(), QString::number(picked));
}

// The pixel written is the one under the double-click, wherever the pointer was before; a
// double-click outside the canvas writes nothing, also after the pointer was on the spectrum.
void CalibrationToolTest::doubleClickRules_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("pointerX");
    QTest::addColumn<double>("clickX");
    QTest::addColumn<bool>("beside");
    QTest::addColumn<bool>("writes");
    // Only a selected pixel cell is written, with the pixel under the click even when the pointer
    // was last elsewhere. A selected wavelength cell, no selection, or double-clicks outside the
    // canvas leave the table as it was.
    QTest::newRow("pixel cell of row 3 replaced") << 3 << 0 << 812.9 << 812.9 << false << true;
    QTest::newRow("empty pixel cell filled") << 2 << 0 << 812.9 << 812.9 << false << true;
    QTest::newRow("the click's pixel, not the pointer's last")
        << 3 << 0 << 3000.0 << 812.9 << false << true;
    QTest::newRow("wavelength cell selected") << 3 << 1 << 812.9 << 812.9 << false << false;
    QTest::newRow("nothing selected") << -1 << 0 << 812.9 << 812.9 << false << false;
    QTest::newRow("beside the canvas after the pointer was on it")
        << 3 << 0 << 812.9 << 812.9 << true << false;
}

void CalibrationToolTest::doubleClickRules() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(double, pointerX);
    QFETCH(double, clickX);
    QFETCH(bool, beside);
    QFETCH(bool, writes);

    Window w;
    w.result();
    Tool tool(w);
    QVERIFY(QTest::qWaitForWindowExposed(tool.view.get()));
    tool.fullFrameRanges();
    // Row 2 has no pixel item, so one case shows an empty cell being filled.
    const Rows before{{"10", "400"}, {"20", "500"}, {"", "600"}, {"40", "700"}};
    fillTable(tool.table(), before);
    selectCell(tool.table(), row, column);

    // The pointer is put at pointerX first, so a case where it differs from clickX shows which
    // position the write uses.
    tool.plot()->pointerAt(QPointF(pointerX, 20000.0));
    WhitePlot* plot = tool.plotWindow();
    const QPoint click = tool.canvasPoint(clickX, 20000.0);
    // Two double-clicks outside the canvas: one on the y axis at the click's height, and one at
    // the plot view's top-left corner.
    if (beside) {
        // The same height, left of the canvas: on the y axis.
        QWidget* axis = plot->axisWidget(QwtPlot::yLeft);
        const QPoint onAxis(axis->width() / 2,
                            axis->mapFromGlobal(plot->canvas()->mapToGlobal(click)).y());
        QTest::mouseDClick(axis, Qt::LeftButton, {}, onAxis);
        QTest::mouseDClick(tool.plot(), Qt::LeftButton, {}, QPoint(1, 1));
    } else {
        QTest::mouseDClick(plot->canvas(), Qt::LeftButton, {}, click);
    }
    Rows expected = before;
    if (writes) {
        // The expected pixel is computed back from the canvas point actually clicked, truncated as
        // mouse_x is, because rounding to a canvas pixel can move it a little from clickX.
        const double pixel = std::trunc(plot->invTransform(QwtPlot::xBottom, click.x()));
        expected[row].first = QString::number(pixel);
    }
    QCOMPARE(tableRows(tool.table()), expected);
}

void CalibrationToolTest::cellsAreEditedWithBoundedSpinBoxes() {
    Window w;
    w.result();
    Tool tool(w);
    QTableWidget* table = tool.table();
    QWidget* parent = table->viewport();

    // The editors are made straight from the delegates, without opening an edit. The unique_ptrs
    // delete them when the test ends, before the table goes.
    std::unique_ptr<QWidget> pixelEditor(table->itemDelegateForColumn(0)->createEditor(
        parent, QStyleOptionViewItem(), table->model()->index(0, 0)));
    auto* pixels = qobject_cast<QSpinBox*>(pixelEditor.get());
    QVERIFY(pixels);
    QCOMPARE(pixels->minimum(), 1);
    QCOMPARE(pixels->maximum(), 3695);

    std::unique_ptr<QWidget> wavelengthEditor(table->itemDelegateForColumn(1)->createEditor(
        parent, QStyleOptionViewItem(), table->model()->index(0, 1)));
    auto* wavelengths = qobject_cast<QDoubleSpinBox*>(wavelengthEditor.get());
    QVERIFY(wavelengths);
    QCOMPARE(wavelengths->minimum(), 0.0);
    QCOMPARE(wavelengths->maximum(), 1500.0);
    QCOMPARE(wavelengths->decimals(), 2);

    // A value set in the spin box lands in the cell as text the calibration reads.
    fillTable(table, {{"100", "404.66"}});
    // setEditorData loads the cell's text into the spin box, and setModelData writes the spin
    // box's value back into the cell as text.
    table->itemDelegateForColumn(0)->setEditorData(pixels, table->model()->index(0, 0));
    QCOMPARE(pixels->value(), 100);
    pixels->setValue(101);
    table->itemDelegateForColumn(0)->setModelData(pixels, table->model(),
                                                  table->model()->index(0, 0));
    table->itemDelegateForColumn(1)->setEditorData(wavelengths, table->model()->index(0, 1));
    QCOMPARE(wavelengths->value(), 404.66);
    wavelengths->setValue(435.83);
    table->itemDelegateForColumn(1)->setModelData(wavelengths, table->model(),
                                                  table->model()->index(0, 1));
    QCOMPARE(tableRows(table), (Rows{{"101", "435.83"}}));
}

void CalibrationToolTest::addAndDeleteRows() {
    Window w;
    w.result();
    Tool tool(w);
    QTableWidget* table = tool.table();
    fillTable(table, {{"1", "401"}, {"2", "402"}, {"3", "403"}, {"4", "404"}});

    // Add appends one row with no items in it.
    tool.tools()->add_button->click();
    QCOMPARE(table->rowCount(), 5);
    QVERIFY(!table->item(4, 0) && !table->item(4, 1));

    // Row 2 only goes; the rows below move up.
    selectCell(table, 2, 1);
    tool.tools()->delete_button->click();
    QCOMPARE(tableRows(table), (Rows{{"1", "401"}, {"2", "402"}, {"4", "404"}, {"", ""}}));

    // The row just added, still without cells, can be deleted too.
    selectCell(table, 3, 0);
    tool.tools()->delete_button->click();
    QCOMPARE(tableRows(table), (Rows{{"1", "401"}, {"2", "402"}, {"4", "404"}}));

    {
        // The answerer records the box and answers it, so the empty selection is reported and
        // nothing is removed.
        ModalAnswerer answerer;
        table->clearSelection();
        tool.tools()->delete_button->click();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("No Item Selected")});
        QCOMPARE(answerer.texts,
                 QStringList{QStringLiteral("No item selected, please select an item to remove.")});
    }
    QCOMPARE(table->rowCount(), 3);
}

void CalibrationToolTest::refusedPointsExplainAndLeaveTheDeviceAlone() {
    Window w;
    w.result();
    const QVector<double> wavelengths = w.window.spectrometer->wavelengths;
    Tool tool(w);
    // One valid row and one with wavelength 0: a single point.
    fillTable(tool.table(), {{"100", "404.66"}, {"2000", "0"}});
    {
        ModalAnswerer answerer;
        // calibrate() is still true: the task ends and the buttons return even though the points
        // are refused.
        QVERIFY(tool.calibrate());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Calibration Error")});
        QCOMPARE(answerer.texts, QStringList{REFUSED});
    }
    // A refusal leaves the tool uncalibrated and the progress bar hidden, and closing reads
    // nothing from the device.
    QVERIFY(!tool.presenter()->calibrated);
    QVERIFY(tool.presenter()->progressbar->isHidden());
    tool.view->close();
    QVERIFY(!tool.view->isVisible());
    QCOMPARE(w.window.spectrometer->wavelengths, wavelengths);
}

void CalibrationToolTest::successAnsweredNoKeepsTheToolOpenAndClosingRereads() {
    Window w;
    w.result();
    const QVector<double> wavelengths = w.window.spectrometer->wavelengths;
    Tool tool(w);
    fillTable(tool.table(), TWO_LINES);
    {
        // Answering No to the exit question keeps the tool open after a success.
        ModalAnswerer answerer(QMessageBox::No);
        QVERIFY(tool.calibrate());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Calibration Complete. Exit tool?")});
        QCOMPARE(answerer.texts, QStringList{QStringLiteral("Do you want to close the window?")});
        QCOMPARE(answerer.defaults, QList<QMessageBox::StandardButton>{QMessageBox::No});
    }
    QVERIFY(tool.view->isVisible());
    QVERIFY(tool.presenter()->calibrated);
    RunnerProgress* bar = tool.presenter()->progressbar;
    QCOMPARE(bar->format(), QStringLiteral("Calibrating..."));
    QCOMPARE(bar->maximum(), 5);
    // Five clearing commands and two coefficients: full.
    QCOMPARE(bar->value(), 5);
    QVERIFY(bar->isHidden());
    // Nothing was re-read yet.
    QCOMPARE(w.window.spectrometer->wavelengths, wavelengths);

    // Done closes and re-reads the device's own table (the simulated device's is fixed).
    tool.tools()->done_button->click();
    QVERIFY(!tool.view->isVisible());
    const QVector<double> reread = w.window.spectrometer->wavelengths;
    // The simulated device's own table replaces the 400 to 415 nm ramp, at two fewer entries than
    // chunk_size, starting at 340 nm.
    QCOMPARE(reread.size(), w.window.spectrometer->chunk_size - 2);
    QCOMPARE(reread.first(), 340.0);
}

void CalibrationToolTest::successAnsweredYesClosesAndRereads() {
    Window w;
    w.result();
    Tool tool(w);
    fillTable(tool.table(), TWO_LINES);
    // With Yes, the tool closes as soon as the question is answered, possibly before the task's
    // end has been handled.
    ModalAnswerer answerer(QMessageBox::Yes);
    tool.tools()->calibrate_button->click();
    QTRY_VERIFY_WITH_TIMEOUT(!tool.view->isVisible(), WAIT_MS);
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Calibration Complete. Exit tool?")});
    // The task's end still arrives and gives the buttons back.
    QTRY_VERIFY_WITH_TIMEOUT(tool.tools()->calibrate_button->isEnabled(), WAIT_MS);
    QVERIFY(tool.tools()->done_button->isEnabled());
    QCOMPARE(w.window.spectrometer->wavelengths.size(), w.window.spectrometer->chunk_size - 2);
    QCOMPARE(w.window.spectrometer->wavelengths.first(), 340.0);
}

void CalibrationToolTest::aLaterRefusalForgetsTheEarlierSuccess() {
    Window w;
    w.result();
    const QVector<double> wavelengths = w.window.spectrometer->wavelengths;
    Tool tool(w);
    fillTable(tool.table(), TWO_LINES);
    {
        ModalAnswerer answerer(QMessageBox::No);
        QVERIFY(tool.calibrate());
    }
    QVERIFY(tool.presenter()->calibrated);
    // Falling wavelengths: refused.
    fillTable(tool.table(), {{"100", "500"}, {"200", "450"}});
    {
        ModalAnswerer answerer;
        QVERIFY(tool.calibrate());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Calibration Error")});
    }
    // The second run clears calibrated, so closing re-reads nothing.
    QVERIFY(!tool.presenter()->calibrated);
    tool.view->close();
    QCOMPARE(w.window.spectrometer->wavelengths, wavelengths);
}

void CalibrationToolTest::aTaskErrorIsExplainedAndDoesNotReread() {
    Window w;
    w.result();
    const QVector<double> wavelengths = w.window.spectrometer->wavelengths;
    Tool tool(w);
    // The second pixel holds the letter O, so computing the fit fails and the error names that
    // text.
    fillTable(tool.table(), {{"100", "404.66"}, {"2O00", "696.54"}});
    ModalAnswerer answerer;
    QVERIFY(tool.calibrate());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles, QStringList{QStringLiteral("Calibration Error")},
                              WAIT_MS);
    QVERIFY2(answerer.texts.first().startsWith(
                 QStringLiteral("The calibration could not be computed: ")) &&
                 answerer.texts.first().contains(QStringLiteral("2O00")) &&
                 answerer.texts.first().endsWith(QStringLiteral("Nothing was sent to the device.")),
             qPrintable(answerer.texts.first()));
    QVERIFY(!tool.presenter()->calibrated);
    QVERIFY(tool.presenter()->progressbar->isHidden());
    tool.view->close();
    QCOMPARE(w.window.spectrometer->wavelengths, wavelengths);
}

void CalibrationToolTest::whileRunningTheButtonsAndTheCloseWait() {
    Window w;
    w.result();
    Tool tool(w);
    fillTable(tool.table(), TWO_LINES);
    // The first pause of the device write holds the task until the test lets it go on.
    auto gate = std::make_shared<QSemaphore>();
    auto paused = std::make_shared<QSemaphore>();
    // Each pause signals the test and then waits up to WAIT_MS for the gate. The shared pointers
    // keep both semaphores alive for as long as the task holds the lambda.
    tool.presenter()->polynomial.setSleeper([gate, paused](double) {
        paused->release();
        gate->tryAcquire(1, WAIT_MS);
    });
    ModalAnswerer answerer(QMessageBox::No);
    tool.tools()->calibrate_button->click();
    // Once the task reaches its first pause, the checks below run while the write is under way.
    QVERIFY(paused->tryAcquire(1, WAIT_MS));

    QVERIFY(!tool.tools()->calibrate_button->isEnabled());
    QVERIFY(!tool.tools()->done_button->isEnabled());
    // Add stays usable during a run; only Calibrate and Done are held back.
    QVERIFY(tool.tools()->add_button->isEnabled());
    QVERIFY(tool.presenter()->progressbar->isVisible());
    // The points were handed over: editing the table now does not change the run.
    fillTable(tool.table(), {{"100", "500"}, {"200", "450"}});
    // Closing waits for the result.
    tool.view->close();
    QVERIFY(tool.view->isVisible());

    // Releasing many permits lets every later pause pass at once.
    gate->release(100);
    QTRY_VERIFY_WITH_TIMEOUT(tool.tools()->calibrate_button->isEnabled(), WAIT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(tool.tools()->done_button->isEnabled(), WAIT_MS);
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Calibration Complete. Exit tool?")});
    QVERIFY(tool.presenter()->calibrated);
}

void CalibrationToolTest::writesTheFitToTheDeviceAndRereadsItsWavelengths() {
    EmulatorProcess emulator;
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorString()));
    Window w(false);
    Spectrometer* spectrometer = w.window.spectrometer;
    spectrometer->selectCOM(COMObject(emulator.ptyPath(), QStringLiteral("Quorix Spectrometer")));
    QVERIFY(spectrometer->hasOpenPort());
    // The range starts at pixel 0, so the coefficients written apply from the first pixel.
    QCOMPARE(spectrometer->start_pixel.load(), 0);
    const QVector<double> deviceWavelengths = spectrometer->wavelengths;
    QVERIFY(!deviceWavelengths.isEmpty());

    // Old coefficients: the higher ones must be cleared, poly5 must survive.
    for (const char* command : {"<poly2:0.5>", "<poly3:0.25>", "<poly4:0.125>", "<poly5:7.5>"})
        spectrometer->sendCommand(command);

    emit spectrometer->update_ws_signal(QVector<double>(deviceWavelengths.size(), 1000.0));
    Tool tool(w);
    fillTable(tool.table(), TWO_LINES);
    {
        ModalAnswerer answerer(QMessageBox::No);
        QVERIFY(tool.calibrate());
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Calibration Complete. Exit tool?")});
    }

    const auto poly = [spectrometer](int n) { return devicePoly(spectrometer, n); };
    // The line through (99, 404.66) and (1999, 696.54).
    QVERIFY2(std::abs(poly(0) - 389.45152) < 1e-5, qPrintable(QString::number(poly(0), 'g', 12)));
    QVERIFY2(std::abs(poly(1) - 0.15362105) < 1e-8, qPrintable(QString::number(poly(1), 'g', 12)));
    // The write clears poly2 to poly4 and leaves poly5 as it was.
    for (int n = 2; n <= 4; ++n)
        QCOMPARE(poly(n), 0.0);
    QCOMPARE(poly(5), 7.5);

    // Closing reads the device's range and wavelength table again.
    spectrometer->wavelengths = QVector<double>(3, 1.0);
    spectrometer->chunk_size = 5;
    tool.view->close();
    QCOMPARE(spectrometer->chunk_size.load(), deviceWavelengths.size() + 2);
    QCOMPARE(spectrometer->wavelengths, deviceWavelengths);
}

void CalibrationToolTest::withoutAPortNothingIsSent() {
    Window w;
    w.result();
    Tool tool(w);
    fillTable(tool.table(), TWO_LINES);
    // The port is closed after the tool opened, so the missing device is found only when Calibrate
    // is pressed.
    w.window.spectrometer->closeCOMPort();
    ModalAnswerer answerer;
    tool.tools()->calibrate_button->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles, QStringList{QStringLiteral("No device connected")},
                              WAIT_MS);
    QVERIFY(!tool.presenter()->calibrationRunning());
    QVERIFY(!tool.presenter()->calibrated);
    QVERIFY(tool.tools()->calibrate_button->isEnabled());
}

// The device stops answering poly2: the write ends there, the box names the step and what the
// device took, and Restore writes the old coefficients back.
void CalibrationToolTest::
    aCommandNotAcknowledgedEndsTheWriteAndRestoreWritesTheOldCalibrationBack() {
    EmulatorWindow e;
    QVERIFY2(e.spectrometer->hasOpenPort(), qPrintable(e.emulator.errorString()));
    Tool tool(e.w);
    fillTable(tool.table(), TWO_LINES);
    // A control command to the emulator that stops it answering the poly2 command; the reply must
    // begin with ok.
    QVERIFY(e.emulator.sendControl("silent poly2:").startsWith("ok"));

    // The failure box: the device answers again, then Restore is pressed; the next box is
    // answered with its only button.
    QStringList titles;
    QStringList texts;
    QTimer poll;
    // Polls for modal boxes instead of using ModalAnswerer, because the emulator must be told to
    // answer again between the failure box appearing and Restore being pressed. Each box text is
    // handled only once; a box with a Reset button gets the emulator unsilenced and Reset clicked,
    // and any other box gets its first button.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || texts.contains(box->text()))
            return;
        titles << box->windowTitle();
        texts << box->text();
        if (QAbstractButton* restore = box->button(QMessageBox::Reset)) {
            e.emulator.sendControl("unsilent poly2:");
            restore->click();
        } else {
            box->buttons().first()->click();
        }
    });
    poll.start(10);
    tool.tools()->calibrate_button->click();
    // Three times the wait covers the failed write, the failure box and the restoring write.
    QTRY_COMPARE_WITH_TIMEOUT(titles.size(), 2, WAIT_MS * 3);
    QCOMPARE(titles, QStringList({QStringLiteral("Calibration Error"),
                                  QStringLiteral("Calibration Restored")}));
    QCOMPARE(texts.first(), QStringLiteral("poly2 was not acknowledged after the device took the "
                                           "clearing of poly0, poly1: its calibration is "
                                           "incomplete."));
    QTRY_VERIFY_WITH_TIMEOUT(tool.tools()->calibrate_button->isEnabled(), WAIT_MS);
    QVERIFY(!tool.presenter()->calibrated);
    // Restore wrote back the old coefficients set by EmulatorWindow.
    QCOMPARE(devicePoly(e.spectrometer, 0), 300.0);
    QCOMPARE(devicePoly(e.spectrometer, 1), 0.2);
    // Closing after a failure reads nothing: the window keeps its wavelengths.
    tool.view->close();
    QCOMPARE(e.spectrometer->wavelengths, e.wavelengths);
}

void CalibrationToolTest::aDeviceLostDuringTheWriteIsReportedAndNothingIsReread() {
    EmulatorWindow e;
    QVERIFY2(e.spectrometer->hasOpenPort(), qPrintable(e.emulator.errorString()));
    Tool tool(e.w);
    fillTable(tool.table(), TWO_LINES);
    // Gone at the clearing of poly1.
    QVERIFY(e.emulator.sendControl("vanish-at poly1:").startsWith("ok"));
    // Close answers the failure box without asking for a restore.
    ModalAnswerer answerer(QMessageBox::Close);
    QVERIFY(tool.calibrate());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles, QStringList{QStringLiteral("Calibration Error")},
                              WAIT_MS);
    QCOMPARE(answerer.texts.first(), QStringLiteral("poly1 was not acknowledged after the device "
                                                    "took the clearing of poly0: its calibration "
                                                    "is incomplete."));
    QVERIFY(!tool.presenter()->calibrated);
    tool.view->close();
    QCOMPARE(e.spectrometer->wavelengths, e.wavelengths);
}

void CalibrationToolTest::opensOnlyForOneMeasuredSpectrum() {
    Window w;
    MainWindowPresenter* main = w.window.main_window_presenter;
    main->keepSpectra(true);
    w.result();
    w.result();
    struct Case {
        QList<int> checked;
        QString text;
    };
    // The loaded file becomes the third spectrum, row 2, after the two measured ones.
    QVERIFY(w.window.workspace_view()->workspace_view_presenter->updateWorkspace(fileRecord()));
    QCOMPARE(w.workspace()->count(), 3);
    const QList<Case> cases{
        {{}, QStringLiteral("Please select one spectrum, 0 selected.")},
        {{0, 1}, QStringLiteral("Please select one spectrum, 2 selected.")},
        {{2}, QStringLiteral("Cannot calibrate with loaded spectrum.")},
    };
    for (const Case& c : cases) {
        QStandardItemModel* model = w.workspace()->list_view_model;
        for (int r = 0; r < model->rowCount(); ++r)
            model->item(r)->setCheckState(c.checked.contains(r) ? Qt::Checked : Qt::Unchecked);
        ModalAnswerer answerer;
        // The action is enabled by hand, so triggering it always reaches the check, whatever the
        // window had enabled.
        w.window.calibrate_action->setEnabled(true);
        w.window.calibrate_action->trigger();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Calibration Error")});
        QCOMPARE(answerer.texts, QStringList{c.text});
        // A refused request leaves no tool behind.
        QVERIFY(main->calibration_window.isNull());
    }

    // One measured spectrum but no device to write to: the tool opens so that points can be
    // picked, after saying so.
    w.checkOnly(1);
    // With exactly one measured spectrum checked but no port, the missing device is reported, yet
    // the tool still opens.
    w.window.spectrometer->closeCOMPort();
    {
        ModalAnswerer answerer;
        w.window.calibrate_action->trigger();
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("No device connected")});
    }
    QVERIFY(!main->calibration_window.isNull());
    QCOMPARE(w.window.statusbar->currentMessage(), QStringLiteral("No device connected"));

    // With the device: the tool opens on it (the answerer closes it again).
    w.window.spectrometer->selectCOM(
        COMObject(QStringLiteral("Simulated Device"), QStringLiteral("Simulated Device")));
    QVERIFY(w.window.spectrometer->hasOpenPort());
    {
        ModalAnswerer answerer;
        w.window.calibrate_action->trigger();
        QVERIFY(answerer.titles.isEmpty());
    }
    QVERIFY(!main->calibration_window.isNull());
    QCOMPARE(main->calibration_window->windowTitle(), QStringLiteral("Calibration | Spectrum 2"));
    QVERIFY(!main->calibration_window->isVisible());
    // Opening again replaces the previous tool.
    QPointer<CalibrationView> first = main->calibration_window;
    {
        ModalAnswerer answerer;
        w.window.calibrate_action->trigger();
    }
    // The earlier tool is deleted when a new one takes its place.
    QVERIFY(first.isNull());
    QVERIFY(!main->calibration_window.isNull());
}

// Creates the application and runs the private slots in declaration order, so screenshot runs
// last.
QTEST_MAIN(CalibrationToolTest)
// Pictures for a look by eye, taken only when QUORIX_SCREENSHOTS names a folder: the tool on a
// spectrum of the simulated lamp with three points, in both themes.
void CalibrationToolTest::screenshot() {
    // The pictures are taken only when the variable names a folder; otherwise the test is skipped.
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, true);
    QVERIFY(window.spectrometer->hasOpenPort());
    // A real single-shot measurement on the simulated device. The test waits for the spectrum and
    // then for the action to be enabled again before opening the tool.
    QSignalSpy measured(window.spectrometer, &Spectrometer::update_ws_signal);
    window.single_shot_data_action->trigger();
    QVERIFY(measured.wait(WAIT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(window.single_shot_data_action->isEnabled(), WAIT_MS);

    // Light first, then dark: the theme is toggled once before the second picture.
    for (const bool dark : {false, true}) {
        if (dark)
            window.toggle_dark_mode_action->trigger();
        // A fresh view for each theme, built after the toggle.
        CalibrationView view(&window);
        view.cal_presenter->polynomial.setSleeper([](double) {});
        view.resize(1100, 620);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        fillTable(view.cal_table(), {{"1089", "435.83"}, {"1672", "546.07"}, {"2260", "611.6"}});
        // Processing events lets the table and the plot paint before the view is grabbed.
        QCoreApplication::processEvents();
        const QString name =
            dark ? QStringLiteral("calibration-dark.png") : QStringLiteral("calibration-light.png");
        QVERIFY(view.grab().save(QDir(folder).filePath(name)));
    }
    // Toggles once more, back to the light theme.
    window.toggle_dark_mode_action->trigger();
}

#include "CalibrationToolTest.moc"
