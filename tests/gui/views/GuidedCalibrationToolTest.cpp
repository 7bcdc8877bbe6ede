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
#include <QtTest>
#include <qwt_plot_marker.h>

#include <cmath>
#include <memory>

namespace {

constexpr int WAIT_MS = 20000;
constexpr double M = 3693.0;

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

// Answers the modal windows that open while it lives: the preview with `write` (or Cancel), a
// question with `answer`, any other box with its first button; keeps the titles.
class Answerer : public QObject {
public:
    Answerer(bool write, QMessageBox::StandardButton answer)
        : write_(write)
        , answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, &Answerer::poll);
        timer_.start(10);
    }
    QStringList titles;
    QStringList texts; // of the message boxes
    int preview_markers = -1;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible())
            return;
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
    QTimer timer_;
};

// The main window on an emulated spectrometer that shows a mercury-argon lamp through the true
// calibration while it answers "<wavs?>" with its own; the device holds 300 + 0.2 x, and one
// lamp spectrum has been measured.
struct LampWindow {
    explicit LampWindow(const char* amplitude = "40000")
        : emulator(lampArguments(amplitude)) {
        initUIWithoutConnecting(window);
        spectrometer->selectCOM(
            COMObject(emulator.ptyPath(), QStringLiteral("Quorix Spectrometer")));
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
    void restorePreviousWritesTheEarlierCoefficientsBack();
    void restorePreviousSaysWhenTheDeviceWasChangedSince();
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
    const auto entry = w.guided()->history.last(w.spectrometer->device_name);
    QVERIFY(entry);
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
    const auto last = w.guided()->history.last(w.spectrometer->device_name);
    QVERIFY(last);
    QCOMPARE(last->before.at(0), 305.0);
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
}

QTEST_MAIN(GuidedCalibrationToolTest)
#include "GuidedCalibrationToolTest.moc"
