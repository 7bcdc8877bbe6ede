#include "data/CalibrationHistory.h"
#include "device/Spectrometer.h"
#include "numeric/GuidedCalibration.h"
#include "presenters/CalibrationPresenter.h"
#include "presenters/GuidedCalibrationPresenter.h"
#include "serial/COMObject.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/EmulatorProcess.h"
#include "support/StartupDialog.h"
#include "views/CalibrationHistoryDialog.h"
#include "views/CalibrationPreviewDialog.h"
#include "views/CalibrationToolView.h"
#include "views/CalibrationView.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>
#include <qwt_plot_marker.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

constexpr int WAIT_MS = 20000;
constexpr double M = 3693.0;

// The emulated unit as the history knows it, and another unit of the same model.
const DeviceIdentity THIS_UNIT(QStringLiteral("Quorix Spectrometer"), QStringLiteral("EMU-0001"));
const DeviceIdentity OTHER_UNIT(QStringLiteral("Quorix Spectrometer"), QStringLiteral("EMU-0002"));

// The true calibration the emulator draws the lamp's lines with: its answered quadratic
// stretched by 1 %, shifted by 4 nm and bent by a cubic term of 0.2 nm.
std::vector<double> truth() {
    const double s = 1.01;
    const double d = 4.0;
    const double e = 0.2;
    return {320.0 * s + d - e, 690.0 * s / M + 6.0 * e / M, 40.0 * s / (M * M) - 12.0 * e / (M * M),
            8.0 * e / (M * M * M)};
}

QString lampFile(const char* key) {
    return QDir(qEnvironmentVariable("QUORIX_FIXTURES"))
        .filePath(QStringLiteral("../../resources/data/lamp-lines/%1.csv").arg(key));
}

// The emulator's coefficient `n` as the device answers it.
double devicePoly(Spectrometer* spectrometer, int n) {
    const QString text = spectrometer->sendCommand(QStringLiteral("<poly%1?>").arg(n).toLatin1())
                             .value_or(QString())
                             .trimmed();
    return text.mid(text.indexOf(QLatin1Char(':')) + 1).chopped(1).toDouble();
}

// Answers the modal windows that open while it lives: the preview with `write` (or Cancel), the
// history list with the keyboard as `history_row` says, a question with `answer`, any other box
// with its first button; keeps the titles of the preview and the boxes.
class Answerer : public QObject {
public:
    // history_row: Enter on the row the list offers, Esc, the Cancel button, or (0, 1, ...) the
    // row reached with Home and Down, then Enter.
    static constexpr int OFFERED = -1;
    static constexpr int ESCAPE = -2;
    static constexpr int CANCEL_BUTTON = -3;

    Answerer(bool write, QMessageBox::StandardButton answer, int row = OFFERED)
        : write_(write)
        , answer_(answer)
        , history_row_(row) {
        connect(&timer_, &QTimer::timeout, this, &Answerer::poll);
        timer_.start(10);
    }
    QStringList titles;
    QStringList texts; // of the message boxes
    int preview_markers = -1;
    // Each history list shown: its rows ("date | calibration | RMS | points | coefficients")
    // and the row it offered.
    QList<QStringList> listed;
    QList<int> offered;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
        if (auto* dialog = qobject_cast<CalibrationHistoryDialog*>(modal)) {
            QTreeWidget* list = dialog->history_list;
            QStringList rows;
            for (int row = 0; row < list->topLevelItemCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < list->columnCount(); ++column)
                    cells << list->topLevelItem(row)->text(column);
                rows << cells.join(QStringLiteral(" | "));
            }
            listed << rows;
            offered << dialog->chosenRow();
            if (history_row_ == CANCEL_BUTTON) {
                dialog->buttons->button(QDialogButtonBox::Cancel)->click();
            } else if (history_row_ == ESCAPE) {
                QTest::keyClick(list, Qt::Key_Escape);
            } else {
                if (history_row_ >= 0) {
                    QTest::keyClick(list, Qt::Key_Home);
                    for (int row = 0; row < history_row_; ++row)
                        QTest::keyClick(list, Qt::Key_Down);
                }
                QTest::keyClick(list, Qt::Key_Return);
            }
            return;
        }
        if (auto* preview = qobject_cast<CalibrationPreviewDialog*>(modal)) {
            titles << preview->windowTitle();
            preview_markers = 0;
            for (QwtPlotItem* item : preview->plot->itemList(QwtPlotItem::Rtti_PlotMarker))
                preview_markers += item->isVisible() ? 1 : 0;
            if (write_)
                preview->accept();
            else
                preview->reject();
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            titles << box->windowTitle();
            texts << box->text();
            if (QAbstractButton* button = box->button(answer_))
                button->click();
            else
                box->buttons().first()->click();
        }
    }
    bool write_;
    QMessageBox::StandardButton answer_;
    int history_row_;
    QTimer timer_;
};

CalibrationHistory::Entry historyEntry(const DeviceIdentity& identity, const QString& device,
                                       const QString& date, const QString& lamp,
                                       std::vector<double> before, std::vector<double> after,
                                       int points) {
    CalibrationHistory::Entry entry;
    entry.identity = identity;
    entry.device = device;
    entry.date = QDateTime::fromString(date, Qt::ISODate);
    entry.lamp = lamp;
    entry.before = std::move(before);
    entry.after = std::move(after);
    entry.rms = points > 0 ? 0.004 : 0.0;
    for (int i = 0; i < points; ++i)
        entry.points.append({100.0 + 250.0 * i, 400.0 + 50.0 * i});
    return entry;
}

// The main window on an emulated spectrometer that shows a mercury-argon lamp through the true
// calibration while it answers "<wavs?>" with its own; the device holds 300 + 0.2 x, and one
// lamp spectrum has been measured.
struct LampWindow {
    // `law`: emulator options that replace the true calibration or the answered one.
    explicit LampWindow(const char* amplitude = "40000", const QStringList& law = {})
        : emulator(lampArguments(amplitude) + law) {
        initUIWithoutConnecting(window);
        spectrometer->selectCOM(
            COMObject(emulator.ptyPath(), QStringLiteral("Quorix Spectrometer")));
        window.enableDeviceActions(false);
        for (const char* command : {"<poly0:300>", "<poly1:0.2>"})
            spectrometer->sendCommand(command);
        QSignalSpy shot(spectrometer, &Spectrometer::single_shot_stop_signal);
        window.single_shot_data_action->trigger();
        shot.wait(WAIT_MS);
        tool = std::make_unique<CalibrationView>(&window);
        tool->cal_presenter->polynomial.setSleeper([](double) {});
        guided()->history = CalibrationHistory(history_folder.filePath(QStringLiteral("h.jsonl")));
        tool->show();
    }

    static QStringList lampArguments(const char* amplitude) {
        QStringList coefficients;
        for (double c : truth())
            coefficients << QString::number(c, 'g', 17);
        return {QStringLiteral("--lamp"),
                lampFile("mercury-argon"),
                QStringLiteral("--lamp-calibration"),
                coefficients.join(QLatin1Char(',')),
                QStringLiteral("--line-width"),
                QStringLiteral("2:4"),
                QStringLiteral("--noise"),
                QStringLiteral("40"),
                QStringLiteral("--amplitude"),
                QString::fromLatin1(amplitude)};
    }

    // The history holds these entries and lines, in this order.
    bool writeHistory(const QList<QByteArray>& lines) const {
        QFile file(guided()->history.path());
        return file.open(QIODevice::WriteOnly) && file.write(lines.join()) > 0;
    }
    // The device's name as the connection shows it, "Quorix Spectrometer (/dev/pts/N)".
    QString portText() const { return spectrometer->device_name; }

    GuidedCalibrationPresenter* guided() const { return tool->guided_presenter; }
    CalibrationToolView* tools() const { return tool->cal_toolbox; }
    QTableWidget* table() const { return tool->cal_table(); }
    void findLines(const QString& lamp) const {
        tools()->lamp_combo->setCurrentText(lamp);
        tools()->find_lines_button->click();
    }
    bool calibrate() const {
        tools()->calibrate_button->click();
        return QTest::qWaitFor(
            [this] {
                return !tool->cal_presenter->calibrationRunning() &&
                       tools()->calibrate_button->isEnabled();
            },
            WAIT_MS);
    }

    // Finds the mercury-argon lines, calibrates with them and answers the preview and the end.
    bool calibrateWithTheLampsLines() const {
        findLines(QStringLiteral("Mercury-Argon"));
        Answerer answerer(true, QMessageBox::No);
        return calibrate() && QTest::qWaitFor([&] { return answerer.titles.size() == 2; }, WAIT_MS);
    }

    EmulatorProcess emulator;
    MainWindow window{nullptr};
    Spectrometer* const spectrometer = window.spectrometer;
    QTemporaryDir history_folder;
    std::unique_ptr<CalibrationView> tool;
};

} // namespace

// The calibration tool's guided mode against the emulator's lamp: the lines found and paired,
// their residuals, excluding outliers, the preview before the write, the history and Restore
// Previous.
class GuidedCalibrationToolTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QuorixResources::init(); }

    void foundLinesArePreviewedWrittenAndRecorded();
    void cancellingThePreviewWritesNothing();
    void anOutlierIsFlaggedAndExcludedWithOneClick();
    void linesOfAnotherLampAreWrittenOnlyWhenConfirmed();
    void aRealisticLawFarOffIsWrittenRightWithinItsUncertainty();
    void restorePreviousWritesTheEarlierCoefficientsBack();
    void restorePreviousSaysWhenTheDeviceWasChangedSince();
    void restorePreviousListsThisDevicesCalibrationsAndWritesThePickedOne();
    void restorePreviousCancelledSendsNothing();
    void restorePreviousRefusesACoefficientThatIsNotANumber();
    void aHistoryThatCannotBeWrittenIsSaid();
    void aSpectrumWithoutTheLampsLinesLeavesTheTableAlone();
    void screenshot();
};

void GuidedCalibrationToolTest::foundLinesArePreviewedWrittenAndRecorded() {
    LampWindow w;
    QVERIFY2(w.spectrometer->hasOpenPort(), qPrintable(w.emulator.errorString()));
    QVERIFY(!w.tools()->restore_previous_button->isEnabled()); // no history yet
    w.findLines(QStringLiteral("Mercury-Argon"));
    QVERIFY2(w.table()->rowCount() >= 15, qPrintable(QString::number(w.table()->rowCount())));
    // Pixels with decimals, the table's wavelengths, a residual in every row.
    const QString pixel = w.table()->item(0, CalibrationToolView::PIXEL_COLUMN)->text();
    QVERIFY2(pixel.contains(QLatin1Char('.')), qPrintable(pixel));
    for (int row = 0; row < w.table()->rowCount(); ++row) {
        const QTableWidgetItem* residual =
            w.table()->item(row, CalibrationToolView::RESIDUAL_COLUMN);
        QVERIFY(residual);
        QVERIFY2(std::abs(residual->text().toDouble()) < 0.05, qPrintable(residual->text()));
        QVERIFY(!(residual->flags() & Qt::ItemIsEditable));
    }
    const QString summary = w.tools()->fit_label->text();
    // The lines found counted apart from those paired; the error with its degrees of freedom
    // and the uncertainty, inside the lines and where the scale is extrapolated.
    const int found = w.guided()->tableFit().matches.size();
    QVERIFY2(QRegularExpression(
                 QStringLiteral("^\\d+ lines found, %1 paired with Mercury-Argon\\. Order [23], "
                                "residual error 0\\.0\\d\\d nm \\(\\d+ degrees of freedom\\), "
                                "uncertainty \u00b1[0-9.e-]+ over \\d+\u2013\\d+ nm; beyond "
                                "\\d+\u2013\\d+ nm the scale is extrapolated: \u00b1[0-9.e-]+ nm$")
                     .arg(found))
                 .match(summary)
                 .hasMatch(),
             qPrintable(summary));
    QVERIFY(summary.section(QLatin1Char(' '), 0, 0).toInt() >= found);
    QVERIFY(w.guided()->tableFit().rms <= 0.05);
    QVERIFY(w.tools()->preview_button->isEnabled());
    QVERIFY(!w.tools()->exclude_outliers_button->isEnabled());

    // Calibrate: the preview first (the lamp's lines marked), then the write.
    Answerer answerer(true, QMessageBox::No);
    QVERIFY(w.calibrate());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 2, WAIT_MS);
    QCOMPARE(answerer.titles, QStringList({QStringLiteral("Calibration Preview"),
                                           QStringLiteral("Calibration Complete. Exit tool?")}));
    QVERIFY(answerer.preview_markers >= w.table()->rowCount());
    const std::vector<double> written = w.guided()->tableFit().fit->coefficients;
    for (size_t n = 0; n < written.size(); ++n)
        QCOMPARE(devicePoly(w.spectrometer, static_cast<int>(n)),
                 CalibrationModel::roundDecimals(written[n], CalibrationModel::VALUE_DECIMALS));
    // The device's new wavelengths agree with the truth across the lines' span.
    const double first = w.table()->item(0, 0)->text().toDouble() - 1.0;
    const double last = w.table()->item(w.table()->rowCount() - 1, 0)->text().toDouble() - 1.0;
    double squared = 0.0;
    int count = 0;
    for (int i = static_cast<int>(std::ceil(first)); i <= static_cast<int>(last); ++i, ++count) {
        const double error =
            GuidedCalibration::evaluate(written, i) - GuidedCalibration::evaluate(truth(), i);
        squared += error * error;
    }
    QVERIFY2(std::sqrt(squared / count) <= 0.05,
             qPrintable(QString::number(std::sqrt(squared / count))));

    // Recorded: the device, the coefficients before and after, the lamp, the points.
    const auto entry = w.guided()->history.last(THIS_UNIT);
    QVERIFY(entry);
    QCOMPARE(entry->device, w.portText());
    QCOMPARE(entry->lamp, QStringLiteral("Mercury-Argon"));
    QCOMPARE(entry->before.size(), size_t(5));
    QCOMPARE(entry->before[0], 300.0);
    QCOMPARE(entry->before[1], 0.2);
    QCOMPARE(entry->after, written);
    int used = 0;
    for (int row = 0; row < w.table()->rowCount(); ++row)
        used += w.table()->item(row, CalibrationToolView::PIXEL_COLUMN)->checkState() == Qt::Checked
                    ? 1
                    : 0;
    QCOMPARE(entry->points.size(), used);
    QVERIFY(w.tools()->restore_previous_button->isEnabled());
}

void GuidedCalibrationToolTest::cancellingThePreviewWritesNothing() {
    LampWindow w;
    w.findLines(QStringLiteral("Mercury-Argon"));
    QVERIFY(w.table()->rowCount() >= 15);
    Answerer answerer(false, QMessageBox::No);
    w.tools()->calibrate_button->click();
    QCOMPARE(answerer.titles, QStringList({QStringLiteral("Calibration Preview")}));
    QVERIFY(!w.tool->cal_presenter->calibrationRunning());
    QCOMPARE(devicePoly(w.spectrometer, 0), 300.0);
    QCOMPARE(devicePoly(w.spectrometer, 1), 0.2);
    QVERIFY(w.guided()->history.entries().isEmpty());
}

void GuidedCalibrationToolTest::anOutlierIsFlaggedAndExcludedWithOneClick() {
    LampWindow w;
    w.findLines(QStringLiteral("Mercury-Argon"));
    const int rows = w.table()->rowCount();
    QVERIFY(rows >= 15);
    // A wavelength typed 1.5 nm off: its row stands out.
    QTableWidgetItem* wavelength = w.table()->item(5, CalibrationToolView::WAVELENGTH_COLUMN);
    wavelength->setText(QString::number(wavelength->text().toDouble() + 1.5, 'f', 4));
    const QTableWidgetItem* residual = w.table()->item(5, CalibrationToolView::RESIDUAL_COLUMN);
    QVERIFY(!residual->toolTip().isEmpty());
    QVERIFY(w.tools()->exclude_outliers_button->isEnabled());
    QVERIFY2(w.tools()->fit_label->text().contains(QStringLiteral("(1 outlier)")),
             qPrintable(w.tools()->fit_label->text()));
    QVERIFY(w.guided()->tableFit().rms > 0.1);

    w.tools()->exclude_outliers_button->click();
    // Left out, not deleted: the row stays, unticked, and ticking it puts it back.
    QCOMPARE(w.table()->rowCount(), rows);
    QTableWidgetItem* pixel = w.table()->item(5, CalibrationToolView::PIXEL_COLUMN);
    QCOMPARE(pixel->checkState(), Qt::Unchecked);
    QVERIFY(!w.tools()->exclude_outliers_button->isEnabled());
    QVERIFY(w.guided()->tableFit().rms <= 0.05);
    QVERIFY(std::abs(w.guided()->tableFit().matches[5].residual) > 1.0); // still shown

    pixel->setCheckState(Qt::Checked);
    QVERIFY(w.guided()->tableFit().rms > 0.1);
    QVERIFY(w.tools()->exclude_outliers_button->isEnabled());
}

// A realistic spectrometer (0.224 -> 0.174 nm per pixel) whose wavelength answer is 18 nm off and
// 3.1 % short: the window finds the lines, says nothing against them, and the device gets a scale
// that is right over the whole detector within the uncertainty the tool states.
void GuidedCalibrationToolTest::aRealisticLawFarOffIsWrittenRightWithinItsUncertainty() {
    const std::vector<double> law{320.0, 0.224, -0.05 / (2.0 * M), 2e-11};
    const double middle =
        (GuidedCalibration::evaluate(law, 0) + GuidedCalibration::evaluate(law, M)) / 2.0;
    std::vector<double> answered;
    for (double c : law)
        answered.push_back(0.969 * c);
    answered[0] += 18.0 + 0.031 * middle;
    const auto join = [](const std::vector<double>& c) {
        QStringList texts;
        for (double value : c)
            texts << QString::number(value, 'g', 17);
        return texts.join(QLatin1Char(','));
    };
    LampWindow w("40000", {QStringLiteral("--lamp-calibration"), join(law),
                           QStringLiteral("--wavelength-calibration"), join(answered)});
    QVERIFY2(w.spectrometer->hasOpenPort(), qPrintable(w.emulator.errorString()));
    w.findLines(QStringLiteral("Mercury-Argon"));
    QVERIFY(w.guided()->hasFoundLines());
    QVERIFY2(w.guided()->mismatch().isEmpty(), qPrintable(w.guided()->mismatch()));
    const double uncertainty = w.guided()->tableFit().fit->uncertainty;
    QVERIFY(std::isfinite(uncertainty));

    Answerer answerer(true, QMessageBox::No);
    QVERIFY(w.calibrate());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 2, WAIT_MS);
    std::vector<double> held;
    for (int n = 0; n < 4; ++n)
        held.push_back(devicePoly(w.spectrometer, n));
    double worst = 0.0;
    for (int i = 0; i <= static_cast<int>(M); ++i)
        worst = std::max(worst, std::abs(GuidedCalibration::evaluate(held, i) -
                                         GuidedCalibration::evaluate(law, i)));
    QVERIFY2(worst <= uncertainty,
             qPrintable(QStringLiteral("%1 nm off, %2 nm stated").arg(worst).arg(uncertainty)));
}

// A mercury-argon spectrum said to be xenon's: the window says the lines do not match, and
// Calibrate writes nothing unless the user confirms the same words.
void GuidedCalibrationToolTest::linesOfAnotherLampAreWrittenOnlyWhenConfirmed() {
    LampWindow w;
    w.findLines(QStringLiteral("Krypton"));
    // Enough of krypton's lines fall near mercury-argon's to give a fit to look at.
    QVERIFY(w.guided()->hasFoundLines());
    const QString mismatch = w.guided()->mismatch();
    QVERIFY2(mismatch.startsWith(QStringLiteral("These lines do not match the Krypton lamp (")),
             qPrintable(mismatch));
    QVERIFY(w.tools()->fit_label->text().contains(mismatch.toHtmlEscaped()));
    // The count is of the lines found, most of which are not krypton's.
    const QRegularExpressionMatch counts =
        QRegularExpression(QStringLiteral("(\\d+) lines found, (\\d+) paired with Krypton"))
            .match(w.tools()->fit_label->text());
    QVERIFY2(counts.hasMatch(), qPrintable(w.tools()->fit_label->text()));
    QVERIFY(counts.captured(1).toInt() > counts.captured(2).toInt());
    Answerer answerer(true, QMessageBox::No);
    w.tools()->calibrate_button->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 1, WAIT_MS);
    QCOMPARE(answerer.titles.first(), QStringLiteral("Calibrate"));
    QVERIFY(answerer.texts.first().startsWith(mismatch));
    QVERIFY(!w.tool->cal_presenter->calibrationRunning());
    QCOMPARE(devicePoly(w.spectrometer, 0), 300.0);
    QCOMPARE(devicePoly(w.spectrometer, 1), 0.2);
}

void GuidedCalibrationToolTest::restorePreviousWritesTheEarlierCoefficientsBack() {
    LampWindow w;
    QVERIFY(w.calibrateWithTheLampsLines());
    QVERIFY(devicePoly(w.spectrometer, 0) != 300.0);

    // Asked first: No leaves the device alone.
    {
        Answerer answerer(true, QMessageBox::No);
        w.tools()->restore_previous_button->click();
        QCOMPARE(answerer.titles, QStringList({QStringLiteral("Restore Previous")}));
        QVERIFY(devicePoly(w.spectrometer, 0) != 300.0);
    }
    Answerer answerer(true, QMessageBox::Yes);
    w.tools()->restore_previous_button->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 2, WAIT_MS);
    QCOMPARE(answerer.titles, QStringList({QStringLiteral("Restore Previous"),
                                           QStringLiteral("Calibration Restored")}));
    QVERIFY2(answerer.texts.first().startsWith(QStringLiteral("Write back the calibration")),
             qPrintable(answerer.texts.first()));
    // The list offered the calibration before the last one: Enter undoes the last.
    QCOMPARE(answerer.listed.size(), 1);
    QCOMPARE(answerer.listed.first().size(), 2);
    QCOMPARE(answerer.offered, QList<int>({1}));
    QCOMPARE(devicePoly(w.spectrometer, 0), 300.0);
    QCOMPARE(devicePoly(w.spectrometer, 1), 0.2);
    QCOMPARE(devicePoly(w.spectrometer, 2), 0.0);
    // The restore is in the history too, and closing reads the device's wavelengths again.
    const QVector<CalibrationHistory::Entry> entries = w.guided()->history.entries();
    QCOMPARE(entries.size(), 2);
    QCOMPARE(entries.last().lamp, QStringLiteral("Restore Previous"));
    QCOMPARE(entries.last().after, entries.first().before);
    QVERIFY(w.tool->cal_presenter->calibrated);
}

void GuidedCalibrationToolTest::restorePreviousSaysWhenTheDeviceWasChangedSince() {
    LampWindow w;
    QVERIFY(w.calibrateWithTheLampsLines());
    // Changed in the console after the recorded calibration: the question says so.
    QVERIFY(w.spectrometer->sendCommand("<poly0:305>"));
    Answerer answerer(true, QMessageBox::Yes);
    w.tools()->restore_previous_button->click();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 2, WAIT_MS);
    QCOMPARE(answerer.titles.first(), QStringLiteral("Restore Previous"));
    QVERIFY2(answerer.texts.first().contains(QStringLiteral("no longer holds")),
             qPrintable(answerer.texts.first()));
    QCOMPARE(devicePoly(w.spectrometer, 0), 300.0);
    // The restore records what the device really held before it.
    const auto last = w.guided()->history.last(THIS_UNIT);
    QVERIFY(last);
    QCOMPARE(last->before.at(0), 305.0);
}

void GuidedCalibrationToolTest::restorePreviousListsThisDevicesCalibrationsAndWritesThePickedOne() {
    LampWindow w;
    // On this very port: a line written before the history knew devices, and another unit of
    // the same model. This unit: a Neon calibration, then one of three points by hand.
    const QByteArray old_line =
        QStringLiteral(R"({"device":"%1","date":"2026-01-05T08:00:00","before":[300,0.2,0,0,0],)"
                       R"("after":[999,0.1],"rms":0.01,"lamp":"Neon","points":[[1,2],[3,4]]})"
                       "\n")
            .arg(w.portText())
            .toUtf8();
    QVERIFY(w.writeHistory(
        {old_line,
         CalibrationHistory::toLine(historyEntry(THIS_UNIT, w.portText(), "2026-02-01T10:00:00",
                                                 "Neon", {300, 0.2, 0, 0, 0}, {310, 0.21}, 12)),
         CalibrationHistory::toLine(historyEntry(OTHER_UNIT, w.portText(), "2026-02-02T09:00:00",
                                                 "Argon", {300, 0.2, 0, 0, 0}, {777, 0.3}, 9)),
         CalibrationHistory::toLine(historyEntry(THIS_UNIT, w.portText(), "2026-02-03T11:30:00", "",
                                                 {310, 0.21, 0, 0, 0}, {305, 0.205, 1e-6}, 3))}));
    // The device holds the calibration by hand.
    for (const char* command : {"<poly0:305>", "<poly1:0.205>", "<poly2:0.000001>"})
        QVERIFY(w.spectrometer->sendCommand(command));

    // Down once from the top: the Neon calibration.
    Answerer answerer(true, QMessageBox::Yes, 1);
    w.guided()->restorePrevious();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 2, WAIT_MS);
    QCOMPARE(answerer.listed.size(), 1);
    QCOMPARE(
        answerer.listed.first(),
        QStringList({QStringLiteral("2026-02-03 11:30 | points by hand | 0.004 nm | 3 | "
                                    "305, 0.205, 1e-06"),
                     QStringLiteral("2026-02-01 10:00 | Neon lamp | 0.004 nm | 12 | 310, 0.21"),
                     QStringLiteral("before 2026-02-01 10:00 | as the device held it | — | — | "
                                    "300, 0.2, 0, 0, 0")}));
    QCOMPARE(answerer.titles, QStringList({QStringLiteral("Restore Previous"),
                                           QStringLiteral("Calibration Restored")}));
    QCOMPARE(answerer.texts.first(),
             QStringLiteral("Write back the calibration of 2026-02-01 10:00 (Neon lamp)?"));
    // The device holds the Neon calibration: the coefficient it did not have is cleared.
    QCOMPARE(devicePoly(w.spectrometer, 0), 310.0);
    QCOMPARE(devicePoly(w.spectrometer, 1), 0.21);
    QCOMPARE(devicePoly(w.spectrometer, 2), 0.0);
    // Recorded for this unit: what the device held before, and what it holds now.
    const auto last = w.guided()->history.last(THIS_UNIT);
    QVERIFY(last);
    QCOMPARE(last->lamp, QStringLiteral("Restore Previous"));
    QCOMPARE(last->device, w.portText());
    QCOMPARE(last->after, (std::vector<double>{310, 0.21, 0, 0, 0}));
    QCOMPARE(last->before.at(2), 1e-6);
    QVERIFY(w.tools()->restore_previous_button->isEnabled());
}

void GuidedCalibrationToolTest::restorePreviousCancelledSendsNothing() {
    const struct {
        const char* label;
        int answer;
    } cases[] = {{"Esc", Answerer::ESCAPE}, {"Cancel", Answerer::CANCEL_BUTTON}};
    for (const auto& c : cases) {
        LampWindow w;
        QVERIFY(w.writeHistory({CalibrationHistory::toLine(
            historyEntry(THIS_UNIT, w.portText(), "2026-02-01T10:00:00", "Neon",
                         {300, 0.2, 0, 0, 0}, {310, 0.21}, 12))}));
        const qint64 commands = w.emulator.stat("commands");
        QVERIFY(commands > 0);
        Answerer answerer(true, QMessageBox::Yes, c.answer);
        w.guided()->restorePrevious();
        QVERIFY2(answerer.listed.size() == 1, c.label);
        QVERIFY2(answerer.titles.isEmpty(), qPrintable(answerer.titles.join(QLatin1Char(','))));
        QCOMPARE(w.emulator.stat("commands"), commands);
        QCOMPARE(w.guided()->history.entries().size(), 1);
    }
}

void GuidedCalibrationToolTest::restorePreviousRefusesACoefficientThatIsNotANumber() {
    LampWindow w;
    // The device answered poly0 as "nan" before the Neon calibration was written.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(w.writeHistory(
        {CalibrationHistory::toLine(historyEntry(THIS_UNIT, w.portText(), "2026-02-01T10:00:00",
                                                 "Neon", {nan, 0.2, 0, 0, 0}, {310, 0.21}, 12))}));
    const qint64 commands = w.emulator.stat("commands");
    Answerer answerer(true, QMessageBox::Yes, 1);
    w.guided()->restorePrevious();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 1, WAIT_MS);
    QCOMPARE(answerer.listed.first().last(),
             QStringLiteral("before 2026-02-01 10:00 | as the device held it | — | "
                            "— | nan, 0.2, 0, 0, 0"));
    QCOMPARE(answerer.titles.first(), QStringLiteral("Restore Previous"));
    QCOMPARE(answerer.texts.first(),
             QStringLiteral("The calibration the device held before the one of 2026-02-01 10:00 "
                            "(Neon lamp) holds poly0 = nan, which is not a number the device can "
                            "take: it cannot be written back, and nothing was sent."));
    QCOMPARE(w.emulator.stat("commands"), commands);
    QCOMPARE(devicePoly(w.spectrometer, 0), 300.0);
}

void GuidedCalibrationToolTest::aHistoryThatCannotBeWrittenIsSaid() {
    LampWindow w;
    // The history's folder is a file: no one, not even root, can write the history.
    const QString blocker = w.history_folder.filePath(QStringLiteral("blocker"));
    QFile file(blocker);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    w.guided()->history = CalibrationHistory(blocker + QStringLiteral("/h.jsonl"));
    w.findLines(QStringLiteral("Mercury-Argon"));
    Answerer answerer(true, QMessageBox::No);
    QVERIFY(w.calibrate());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 3, WAIT_MS);
    QCOMPARE(answerer.titles, QStringList({QStringLiteral("Calibration Preview"),
                                           QStringLiteral("Calibration History"),
                                           QStringLiteral("Calibration Complete. Exit tool?")}));
    QVERIFY2(answerer.texts.first().contains(QStringLiteral("Restore Previous cannot undo it")),
             qPrintable(answerer.texts.first()));
    // The calibration itself was written; only its record is missing.
    QVERIFY(devicePoly(w.spectrometer, 0) != 300.0);
    QVERIFY(!w.tools()->restore_previous_button->isEnabled());
}

void GuidedCalibrationToolTest::aSpectrumWithoutTheLampsLinesLeavesTheTableAlone() {
    // The lamp is off: noise only. The box says why; the table keeps the point typed in.
    LampWindow w("0");
    w.table()->setItem(0, CalibrationToolView::PIXEL_COLUMN, new QTableWidgetItem("100"));
    w.table()->setItem(0, CalibrationToolView::WAVELENGTH_COLUMN, new QTableWidgetItem("404.66"));
    QStringList texts;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&texts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            texts << box->windowTitle() + QStringLiteral(": ") + box->text();
            box->buttons().first()->click();
        }
    });
    poll.start(10);
    w.findLines(QStringLiteral("Mercury-Argon"));
    QCOMPARE(texts, QStringList({QStringLiteral("Find Lines: No lines of Mercury-Argon matched: "
                                                "at least 2 are needed for a fit")}));
    QCOMPARE(w.table()->rowCount(), 1);
    QCOMPARE(w.table()->item(0, CalibrationToolView::PIXEL_COLUMN)->text(), QStringLiteral("100"));
    // Nothing found: Calibrate writes the table's points without a preview, as by hand.
    QVERIFY(!w.guided()->hasFoundLines());
}

void GuidedCalibrationToolTest::screenshot() {
    // QUORIX_SCREENSHOTS=<folder> keeps pictures of the guided mode and its preview.
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    LampWindow w;
    w.tool->resize(1280, 720);
    w.findLines(QStringLiteral("Mercury-Argon"));
    QTableWidgetItem* wavelength = w.table()->item(5, CalibrationToolView::WAVELENGTH_COLUMN);
    wavelength->setText(QString::number(wavelength->text().toDouble() + 1.5, 'f', 4));
    QCoreApplication::processEvents();
    QVERIFY(w.tool->grab().save(QDir(folder).filePath(QStringLiteral("guided-calibration.png"))));
    QTimer::singleShot(200, [folder] {
        if (auto* preview =
                qobject_cast<CalibrationPreviewDialog*>(QApplication::activeModalWidget())) {
            preview->grab().save(QDir(folder).filePath(QStringLiteral("calibration-preview.png")));
            preview->reject();
        }
    });
    w.tools()->exclude_outliers_button->click();
    w.tools()->preview_button->click();

    // Restore Previous's list of this unit's calibrations.
    QList<QByteArray> lines;
    const struct {
        const char* date;
        const char* lamp;
        double a0;
        int points;
    } calibrations[] = {{"2026-01-12T09:14:00", "Mercury-Argon", 327.8973, 28},
                        {"2026-02-03T16:42:00", "", 327.9105, 4},
                        {"2026-02-03T16:45:00", "Restore Previous", 327.8973, 0},
                        {"2026-03-21T08:05:00", "Neon", 327.9312, 19}};
    std::vector<double> before{300, 0.2, 0, 0, 0};
    for (const auto& c : calibrations) {
        const std::vector<double> after{c.a0, 0.1892022, 2.694084e-06, 4.844874e-11};
        lines << CalibrationHistory::toLine(
            historyEntry(THIS_UNIT, w.portText(), c.date, c.lamp, before, after, c.points));
        before = after;
    }
    QVERIFY(w.writeHistory(lines));
    QTimer::singleShot(200, [folder] {
        if (auto* list =
                qobject_cast<CalibrationHistoryDialog*>(QApplication::activeModalWidget())) {
            list->grab().save(QDir(folder).filePath(QStringLiteral("restore-previous.png")));
            list->reject();
        }
    });
    w.guided()->restorePrevious();
}

QTEST_MAIN(GuidedCalibrationToolTest)
#include "GuidedCalibrationToolTest.moc"
