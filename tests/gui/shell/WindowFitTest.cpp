#include "presenters/MainWindowPresenter.h"
#include "presenters/ToolBoxPresenter.h"
#include "shell/MainWindow.h"
#include "support/StartupDialog.h"
#include "views/MainView.h"
#include "views/SpectrometerPlotView.h"
#include "views/TimeSeriesDock.h"
#include "views/ToolBoxView.h"
#include "widgets/BoundedDoubleSpinBox.h"
#include "widgets/DoubleSpinBox.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QtTest>

#include <algorithm>

namespace {

// A small laptop screen less a desktop panel and the window's title bar.
const QSize SMALL_SCREEN(1366, 768 - 70);

// Runs as in a desktop with a larger font: the child sets this before its application starts.
const char* const FONT_DPI = "QT_FONT_DPI";

// The room the status bar leaves its message: from its left margin to the first permanent
// widget shown, as the bar draws it.
int messageRoom(QStatusBar* bar) {
    int right = bar->width() - 12;
    for (QWidget* child : bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (child->isVisible() && child->x() > 0)
            right = std::min(right, child->x() - 2);
    return right - 6;
}

// The width a line edit draws its text in, without scrolling it.
int textRoom(const QLineEdit* edit) {
    const QMargins margins = edit->textMargins();
    // A line edit keeps two pixels clear on each side of its text.
    return edit->contentsRect().width() - margins.left() - margins.right() - 2 * 2;
}

} // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void minimumFitsSmallScreen_data();
    void minimumFitsSmallScreen();
    void propertiesShowLongestTypeWhole();
    void integrationBoxShowsWholeValue_data();
    void integrationBoxShowsWholeValue();
    void longStatusMessageIsShownWhole_data();
    void longStatusMessageIsShownWhole();
    void largerDesktopFont();
};

void WindowFitTest::minimumFitsSmallScreen_data() {
    QTest::addColumn<bool>("series");
    QTest::addColumn<bool>("warning");
    QTest::newRow("window alone") << false << false;
    QTest::newRow("time series panel") << true << false;
    QTest::newRow("time series panel and stale warning") << true << true;
}

void WindowFitTest::minimumFitsSmallScreen() {
    QFETCH(bool, series);
    QFETCH(bool, warning);

    // The window as a user has it on the small screen, the panels opened there.
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    window.showNormal();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.resize(SMALL_SCREEN);
    QTRY_COMPARE(window.size(), SMALL_SCREEN);
    window.time_series_dock->setVisible(series);
    QLabel* stale = window.main_view->stale_warning_label;
    stale->setText(QStringLiteral("The background was measured at 100 ms, the spectra at 12.50 "
                                  "ms: subtract a background measured at the same settings"));
    stale->setVisible(warning);
    QCoreApplication::processEvents();

    const QSize least = window.minimumSizeHint().expandedTo(window.minimumSize());
    QVERIFY2(least.width() <= SMALL_SCREEN.width() && least.height() <= SMALL_SCREEN.height(),
             qPrintable(QStringLiteral("needs %1x%2").arg(least.width()).arg(least.height())));
    QCOMPARE(window.size(), SMALL_SCREEN);

    // Every label of the panels under the plot shows its whole text.
    for (QLabel* label : window.main_view->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty())
            continue;
        if (!label->parentWidget() || label->parentWidget()->inherits("QStatusBar"))
            continue;
        const int needed = label->fontMetrics().horizontalAdvance(label->text());
        QVERIFY2(label->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("\"%1\" has %2 px of the %3 it needs")
                                .arg(label->text())
                                .arg(label->contentsRect().width())
                                .arg(needed)));
    }

    // The plot and the chart stay large enough to read.
    QWidget* plot = window.plot_view()->plot_window;
    QVERIFY2(plot->height() >= 150, qPrintable(QString::number(plot->height())));
    QVERIFY2(plot->width() >= 500, qPrintable(QString::number(plot->width())));
    if (series) {
        WhitePlot* chart = window.time_series_dock->chart;
        QVERIFY2(chart->height() >= 100, qPrintable(QString::number(chart->height())));
        // The status bar stays in the window, below everything else.
        QVERIFY(window.statusbar->isVisible());
        QCOMPARE(window.statusbar->geometry().bottom(), window.height() - 1);
    }
}

void WindowFitTest::propertiesShowLongestTypeWhole() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    window.showNormal();
    window.resize(1280, 800 - 70);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ToolBoxView* toolbox = window.toolbox_view();
    toolbox->toolbox_presenter->updateMeasurementProperties(
        {{QStringLiteral("Integration Time (ms)"), QStringLiteral("10000.00")},
         {QStringLiteral("Accumulation Number"), 20},
         {QStringLiteral("Averaging Number"), 99},
         {QStringLiteral("Delay Time"), QStringLiteral("100.0")},
         {QStringLiteral("Trigger Mode"), QStringLiteral("External")},
         {QStringLiteral("Measurement Type"),
          QStringLiteral("Intensity (Sensitivity Corrected)")}});
    QCoreApplication::processEvents();

    QScrollArea* area = toolbox->measurement_properties_contents;
    QVERIFY(!area->horizontalScrollBar()->isVisible());
    const QRect viewport(QPoint(0, 0), area->viewport()->size());
    for (QLabel* label :
         {toolbox->itime_label, toolbox->acc_label, toolbox->avg_label, toolbox->delay_label,
          toolbox->trigger_label, toolbox->measurement_label}) {
        const QString what = label->text();
        // Inside the part of the panel that shows, and tall enough for its lines.
        const QRect shown(label->mapTo(area->viewport(), QPoint(0, 0)), label->size());
        QVERIFY2(viewport.left() <= shown.left() && shown.right() <= viewport.right(),
                 qPrintable(what));
        if (label->wordWrap()) {
            QVERIFY2(label->heightForWidth(label->width()) <= label->height(),
                     qPrintable(QStringLiteral("%1: %2 px wide needs %3 px, has %4")
                                    .arg(what)
                                    .arg(label->width())
                                    .arg(label->heightForWidth(label->width()))
                                    .arg(label->height())));
            // No word is wider than the label.
            for (const QString& word : what.split(QLatin1Char(' ')))
                QVERIFY2(label->fontMetrics().horizontalAdvance(word) <=
                             label->contentsRect().width(),
                         qPrintable(word));
        } else {
            QVERIFY2(label->sizeHint().width() <= label->width(), qPrintable(what));
        }
    }
}

void WindowFitTest::integrationBoxShowsWholeValue_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("focused");
    QTest::newRow("12.50") << "itime_spinbox" << 12.5 << false;
    QTest::newRow("10000.00") << "itime_spinbox" << 10000.0 << false;
    QTest::newRow("10000.00 focused") << "itime_spinbox" << 10000.0 << true;
    QTest::newRow("100.25 focused") << "itime_spinbox" << 100.25 << true;
    QTest::newRow("0.05") << "itime_spinbox" << 0.05 << false;
    QTest::newRow("delay 100.0 focused") << "delay_edit" << 100.0 << true;
}

void WindowFitTest::integrationBoxShowsWholeValue() {
    QFETCH(QString, box);
    QFETCH(double, value);
    QFETCH(bool, focused);

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    window.showNormal();
    window.resize(SMALL_SCREEN);
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    auto* spin = window.findChild<QDoubleSpinBox*>(box);
    QVERIFY(spin);
    spin->setValue(value);
    // The device's boxes wait for a device; the room a value needs is the same either way.
    spin->setEnabled(true);
    if (focused) {
        spin->setFocus();
        QTRY_VERIFY(spin->hasFocus());
    }
    QCoreApplication::processEvents();

    const QLineEdit* edit = spin->findChild<QLineEdit*>();
    QVERIFY(edit);
    const QString text = edit->text();
    // The text and, when focused, the cursor after it.
    const int needed = edit->fontMetrics().horizontalAdvance(text) + 1;
    QVERIFY2(needed <= textRoom(edit), qPrintable(QStringLiteral("\"%1\" needs %2 px, has %3")
                                                      .arg(text)
                                                      .arg(needed)
                                                      .arg(textRoom(edit))));
}

void WindowFitTest::longStatusMessageIsShownWhole_data() {
    QTest::addColumn<QString>("message");
    QTest::newRow("result") << "Integration time 12.50 ms: peak at 79 % of full scale";
    QTest::newRow("above the target")
        << "The peak stays above the target: 100 % of full scale at 10000.00 ms, 99 % at "
           "5000.00 ms (a dark level above the target)";
    QTest::newRow("hardly rises")
        << "The peak hardly rises with the integration time: 3 % of full scale at 5000.00 ms, "
           "3 % at 10000.00 ms (too little light even at 10 s, or a constant signal)";
}

void WindowFitTest::longStatusMessageIsShownWhole() {
    QFETCH(QString, message);

    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    window.showNormal();
    window.resize(SMALL_SCREEN);
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The labels as long as a run with stale corrections makes them.
    window.device_status_label->setText(QStringLiteral("Device status: Taking Spectrum"));
    window.bg_selected_label->setText(
        QStringLiteral("Background selected: True (stale: 100 ms ≠ 12.50 ms)"));
    window.ref_selected_label->setText(
        QStringLiteral("Reference selected: True (stale: 100 ms ≠ 12.50 ms)"));
    window.fps_status_label->setText(QStringLiteral("FPS: 10.0"));
    QTRY_COMPARE(window.size(), SMALL_SCREEN);

    QStatusBar* bar = window.statusbar;
    const int needed = bar->fontMetrics().horizontalAdvance(message);
    window.main_window_presenter->updateStatusBar(message);
    QCOMPARE(bar->currentMessage(), message);
    QLabel* overflow = window.main_view->message_label;
    // Whole in the bar, or, too long for any bar, whole and wrapped in the window above it.
    QTRY_VERIFY2(
        needed <= messageRoom(bar) || overflow->isVisible(),
        qPrintable(QStringLiteral("needs %1 px, has %2").arg(needed).arg(messageRoom(bar))));
    if (overflow->isVisible()) {
        QVERIFY(needed > bar->width() / 2);
        QCOMPARE(overflow->text(), message);
        QVERIFY(overflow->wordWrap());
        QVERIFY(overflow->heightForWidth(overflow->width()) <= overflow->height());
        QVERIFY(overflow->geometry().bottom() < window.main_view->height());
    }

    // Once the message is gone, the labels show their whole text again.
    window.main_window_presenter->updateStatusBar(QString());
    QTRY_VERIFY(!overflow->isVisible());
    for (QLabel* label : {window.device_status_label, window.bg_selected_label,
                          window.ref_selected_label, window.fps_status_label})
        QTRY_VERIFY2(label->isVisible() && label->width() >= label->sizeHint().width(),
                     qPrintable(label->text()));
}

// Every check above once more in a desktop with a 120 dpi font: a child run of this suite, as
// the font size is fixed when the application starts.
void WindowFitTest::largerDesktopFont() {
    if (qEnvironmentVariableIsSet(FONT_DPI))
        QSKIP("this run is the larger-font run");
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(FONT_DPI), QStringLiteral("120"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(child.waitForStarted(10000));
    QVERIFY(child.waitForFinished(240000));
    const QByteArray output = child.readAll();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             output.constData());
}

QTEST_MAIN(WindowFitTest)

#include "WindowFitTest.moc"
