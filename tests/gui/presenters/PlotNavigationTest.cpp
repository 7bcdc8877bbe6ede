#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/PlotExportActions.h"
#include "presenters/PlotExporter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/ViewNavigator.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ModalAnswerer.h"
#include "support/SimulatedWindow.h"
#include "views/PlotDisplayPropertiesView.h"
#include "views/SpectrometerPlotView.h"
#include "views/TimeSeriesDock.h"
#include "widgets/SpectrumCurve.h"
#include "widgets/WhitePlot.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <qwt_plot_canvas.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_widget.h>
#include <qwt_text.h>

#include <cmath>

namespace {

constexpr int POINTS = 301;

// 400 ... 700 nm, one point per nm.
QVector<double> wavelengths() {
    QVector<double> values;
    for (int i = 0; i < POINTS; ++i)
        values << 400.0 + i;
    return values;
}

// A bell between `low` and `high` counts, its top at 550 nm.
QVector<double> bell(double low, double high) {
    QVector<double> values;
    for (int i = 0; i < POINTS; ++i)
        values << low + (high - low) * std::exp(-0.5 * std::pow((i - 150) / 40.0, 2));
    return values;
}

struct Interval {
    double low;
    double high;
};

// The main window without a device, its plot at a fixed size so that canvas positions stay put.
struct Window {
    Window() {
        initWithSimulatedDevice(window, false, wavelengths());
        window.resize(1400, 900);
        window.show();
        widget()->setFixedSize(800, 500);
        QCoreApplication::processEvents();
    }

    void result(const QVector<double>& values) const {
        emit window.spectrometer->update_ws_signal(values);
        settle();
    }
    // Redraws done and the layout settled, so that scales and positions are current.
    void settle() const {
        QCoreApplication::processEvents();
        widget()->updateLayout();
        widget()->replot();
    }
    void setView(Interval x, Interval y) const {
        widget()->setAxisScale(QwtPlot::xBottom, x.low, x.high);
        widget()->setAxisScale(QwtPlot::yLeft, y.low, y.high);
        settle();
    }
    Interval range(int axis) const {
        const QwtScaleDiv& div = widget()->axisScaleDiv(axis);
        return {div.lowerBound(), div.upperBound()};
    }
    QPoint at(double x, double y) const {
        return QPoint(int(std::lround(widget()->transform(QwtPlot::xBottom, x))),
                      int(std::lround(widget()->transform(QwtPlot::yLeft, y))));
    }
    // One canvas pixel's worth of an axis.
    double pixel(int axis) const {
        const Interval r = range(axis);
        const QWidget* c = canvas();
        return (r.high - r.low) / (axis == QwtPlot::xBottom ? c->width() : c->height());
    }
    QCheckBox* autoscale() const {
        return plotView()->plot_properties_view->findChild<QCheckBox*>(
            QStringLiteral("autorange_checkbox"));
    }

    SpectrometerPlotView* plotView() const { return window.plot_view(); }
    SpectrometerPlotPresenter* plot() const { return plotView()->presenter; }
    WhitePlot* widget() const { return plotView()->plot_window; }
    QWidget* canvas() const { return widget()->canvas(); }

    MainWindow window{nullptr};
};

void send(QWidget* target, QEvent::Type type, const QPoint& position, Qt::MouseButton button,
          Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, position, target->mapToGlobal(position), button, buttons, modifiers);
    QCoreApplication::sendEvent(target, &event);
}

void drag(QWidget* target, const QPoint& from, const QPoint& to, Qt::MouseButton button,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(target, QEvent::MouseButtonPress, from, button, button, modifiers);
    send(target, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button, modifiers);
    send(target, QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
    send(target, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
}

void wheel(QWidget* target, const QPoint& position, int notches,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent event(position, target->mapToGlobal(position), QPoint(), QPoint(0, 120 * notches),
                      Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &event);
}

bool hasColour(const QImage& image, const QColor& colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor found(line[x]);
            if (std::abs(found.red() - colour.red()) < 8 &&
                std::abs(found.green() - colour.green()) < 8 &&
                std::abs(found.blue() - colour.blue()) < 8)
                return true;
        }
    }
    return false;
}

} // namespace

// Moving about the spectrum plot with the mouse and taking it out as a picture.
class PlotNavigationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QuorixResources::init(); }
    void init() { QSettings().clear(); }

    void mouseGestures_data();
    void mouseGestures();
    void firstDataIsNeverClipped();
    void tickingAutoscaleReturnsToTheData();
    void viewMenu();
    void pointerReadOutOverTheAxes();
    void exportWritesWhatIsShown_data();
    void exportWritesWhatIsShown();
    void exportFailuresSayWhyAndLeaveNothing();
    void pngExportPaintsAtItsResolution();
    void exportDialogsStartInTheLastFolderUsed();
    void copyImage();
};

// --- navigation ----------------------------------------------------------------------------------

void PlotNavigationTest::mouseGestures_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<double>("xLow");
    QTest::addColumn<double>("xHigh");
    QTest::addColumn<double>("yLow");
    QTest::addColumn<double>("yHigh");
    QTest::addColumn<bool>("navigated");
    // From a view of 450 ... 650 nm and 0 ... 50000 counts over data of 400 ... 700 nm and
    // 1000 ... 41000 counts.
    QTest::newRow("a dragged rectangle is zoomed into")
        << "rectangle" << 500.0 << 600.0 << 10000.0 << 30000.0 << true;
    QTest::newRow("a drag of a few pixels zooms nothing")
        << "short drag" << 450.0 << 650.0 << 0.0 << 50000.0 << false;
    // One notch about (550, 25000): each span shrinks to 0.8 about the pointer.
    QTest::newRow("the wheel zooms about the pointer")
        << "wheel" << 470.0 << 630.0 << 5000.0 << 45000.0 << true;
    QTest::newRow("with Ctrl the wheel zooms x only")
        << "ctrl wheel" << 470.0 << 630.0 << 0.0 << 50000.0 << true;
    QTest::newRow("with Shift the wheel zooms y only")
        << "shift wheel" << 450.0 << 650.0 << 5000.0 << 45000.0 << true;
    QTest::newRow("a middle drag pans")
        << "middle drag" << 400.0 << 600.0 << 10000.0 << 60000.0 << true;
    QTest::newRow("a drag with Ctrl pans")
        << "ctrl drag" << 400.0 << 600.0 << 10000.0 << 60000.0 << true;
    // All data: 400 ... 700 nm, the counts with 2 % of their span above and below.
    QTest::newRow("a double-click shows all data")
        << "double-click" << 400.0 << 700.0 << 200.0 << 41800.0 << true;
}

void PlotNavigationTest::mouseGestures() {
    QFETCH(QString, gesture);
    QFETCH(double, xLow);
    QFETCH(double, xHigh);
    QFETCH(double, yLow);
    QFETCH(double, yHigh);
    QFETCH(bool, navigated);

    Window w;
    w.autoscale()->setChecked(true);
    w.result(bell(1000.0, 41000.0));
    w.setView({450.0, 650.0}, {0.0, 50000.0});
    const double x_pixel = w.pixel(QwtPlot::xBottom);
    const double y_pixel = w.pixel(QwtPlot::yLeft);
    QWidget* canvas = w.canvas();

    if (gesture == QLatin1String("rectangle"))
        drag(canvas, w.at(500.0, 30000.0), w.at(600.0, 10000.0), Qt::LeftButton);
    else if (gesture == QLatin1String("short drag"))
        drag(canvas, w.at(500.0, 30000.0), w.at(500.0, 30000.0) + QPoint(2, 2), Qt::LeftButton);
    else if (gesture == QLatin1String("wheel"))
        wheel(canvas, w.at(550.0, 25000.0), 1);
    else if (gesture == QLatin1String("ctrl wheel"))
        wheel(canvas, w.at(550.0, 25000.0), 1, Qt::ControlModifier);
    else if (gesture == QLatin1String("shift wheel"))
        wheel(canvas, w.at(550.0, 25000.0), 1, Qt::ShiftModifier);
    else if (gesture == QLatin1String("middle drag"))
        drag(canvas, w.at(550.0, 20000.0), w.at(600.0, 10000.0), Qt::MiddleButton);
    else if (gesture == QLatin1String("ctrl drag"))
        drag(canvas, w.at(550.0, 20000.0), w.at(600.0, 10000.0), Qt::LeftButton,
             Qt::ControlModifier);
    else if (gesture == QLatin1String("double-click"))
        send(canvas, QEvent::MouseButtonDblClick, w.at(550.0, 20000.0), Qt::LeftButton,
             Qt::LeftButton);
    w.settle();

    // Positions are whole canvas pixels: a pixel and a half either way.
    const Interval x = w.range(QwtPlot::xBottom);
    const Interval y = w.range(QwtPlot::yLeft);
    QVERIFY2(std::abs(x.low - xLow) <= 1.5 * x_pixel, qPrintable(QString::number(x.low)));
    QVERIFY2(std::abs(x.high - xHigh) <= 1.5 * x_pixel, qPrintable(QString::number(x.high)));
    QVERIFY2(std::abs(y.low - yLow) <= 1.5 * y_pixel, qPrintable(QString::number(y.low)));
    QVERIFY2(std::abs(y.high - yHigh) <= 1.5 * y_pixel, qPrintable(QString::number(y.high)));
    // Any navigation switches Autoscale off; the next spectrum leaves the view alone.
    QCOMPARE(w.autoscale()->isChecked(), !navigated);
    if (navigated) {
        w.result(bell(5000.0, 90000.0));
        QCOMPARE(w.range(QwtPlot::yLeft).high, y.high);
        QCOMPARE(w.range(QwtPlot::xBottom).low, x.low);
    }
}

// With Autoscale off and no view ever set (a first start), the first spectrum fits the view;
// the view then stays where it is.
void PlotNavigationTest::firstDataIsNeverClipped() {
    Window w;
    QVERIFY(!w.autoscale()->isChecked());
    w.result(bell(1000.0, 41000.0));
    const Interval x = w.range(QwtPlot::xBottom);
    const Interval y = w.range(QwtPlot::yLeft);
    QCOMPARE(x.low, 400.0);
    QCOMPARE(x.high, 700.0);
    QVERIFY(y.low <= 1000.0 && y.high >= 41000.0);
    QVERIFY(y.high < 45000.0);

    w.result(bell(1000.0, 90000.0));
    QCOMPARE(w.range(QwtPlot::yLeft).high, y.high);
}

void PlotNavigationTest::tickingAutoscaleReturnsToTheData() {
    Window w;
    w.result(bell(1000.0, 41000.0));
    wheel(w.canvas(), w.at(550.0, 20000.0), 3);
    w.settle();
    QVERIFY(w.range(QwtPlot::yLeft).high < 41000.0);
    w.autoscale()->setChecked(true);
    w.settle();
    const Interval x = w.range(QwtPlot::xBottom);
    const Interval y = w.range(QwtPlot::yLeft);
    QVERIFY2(x.low <= 400.0 && x.high >= 700.0, qPrintable(QString::number(x.high)));
    QVERIFY2(y.low <= 1000.0 && y.high >= 41000.0, qPrintable(QString::number(y.high)));
}

// The right button's menu: its entries, and Autoscale X and Y fitting one axis each.
void PlotNavigationTest::viewMenu() {
    Window w;
    w.result(bell(1000.0, 41000.0));
    ViewNavigator* navigator = w.plot()->navigator;
    QStringList texts;
    for (const QAction* action : navigator->menu()->actions())
        if (!action->isSeparator())
            texts << action->text();
    QCOMPARE(texts,
             (QStringList{"View All", "Autoscale X", "Autoscale Y", "Export…", "Copy Image"}));

    w.setView({450.0, 500.0}, {0.0, 5000.0});
    navigator->autoscale_x_action->trigger();
    w.settle();
    QCOMPARE(w.range(QwtPlot::xBottom).low, 400.0);
    QCOMPARE(w.range(QwtPlot::xBottom).high, 700.0);
    QCOMPARE(w.range(QwtPlot::yLeft).high, 5000.0);
    navigator->autoscale_y_action->trigger();
    w.settle();
    QVERIFY(w.range(QwtPlot::yLeft).high >= 41000.0);

    // The menu opens on a right-click on the canvas.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(20, 20),
                              w.canvas()->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(w.canvas(), &request);
    QTRY_VERIFY(navigator->menu()->isVisible());
    navigator->menu()->close();
}

// Over the wavelength axis the read-out gives the wavelength under the pointer and keeps the
// value; over the value axis the other way round.
void PlotNavigationTest::pointerReadOutOverTheAxes() {
    Window w;
    w.result(bell(1000.0, 41000.0));
    w.setView({400.0, 700.0}, {0.0, 50000.0});
    QLabel* x_label = w.plotView()->plot_properties_view->x_pos_label;
    QLabel* y_label = w.plotView()->plot_properties_view->y_pos_label;
    const auto value = [](const QLabel* label) {
        return label->text().section(QLatin1Char(' '), 1, 1).toDouble();
    };
    send(w.canvas(), QEvent::MouseMove, w.at(500.0, 20000.0), Qt::NoButton, Qt::NoButton);
    QTRY_VERIFY(std::abs(value(x_label) - 500.0) <= 2 * w.pixel(QwtPlot::xBottom));
    const QString y_before = y_label->text();

    // Below the canvas, on the wavelength axis.
    QWidget* x_axis = w.widget()->axisWidget(QwtPlot::xBottom);
    const QPoint below = x_axis->mapFromGlobal(w.canvas()->mapToGlobal(w.at(600.0, 20000.0)));
    send(x_axis, QEvent::MouseMove, QPoint(below.x(), x_axis->height() / 2), Qt::NoButton,
         Qt::NoButton);
    QTRY_VERIFY2(std::abs(value(x_label) - 600.0) <= 2 * w.pixel(QwtPlot::xBottom),
                 qPrintable(x_label->text()));
    QCOMPARE(y_label->text(), y_before);

    // Left of the canvas, on the value axis.
    const QString x_before = x_label->text();
    QWidget* y_axis = w.widget()->axisWidget(QwtPlot::yLeft);
    const QPoint beside = y_axis->mapFromGlobal(w.canvas()->mapToGlobal(w.at(500.0, 30000.0)));
    send(y_axis, QEvent::MouseMove, QPoint(y_axis->width() / 2, beside.y()), Qt::NoButton,
         Qt::NoButton);
    QTRY_VERIFY2(std::abs(value(y_label) - 30000.0) <= 2 * w.pixel(QwtPlot::yLeft),
                 qPrintable(y_label->text()));
    QCOMPARE(x_label->text(), x_before);
}

// --- export --------------------------------------------------------------------------------------

void PlotNavigationTest::exportWritesWhatIsShown_data() {
    QTest::addColumn<QString>("suffix");
    QTest::newRow("PNG") << "png";
    QTest::newRow("SVG") << "svg";
    QTest::newRow("PDF") << "pdf";
}

void PlotNavigationTest::exportWritesWhatIsShown() {
    QFETCH(QString, suffix);
    Window w;
    w.result(bell(1000.0, 41000.0));
    const QColor pen = w.plot()->plotDataItems().last().plot->pen().color();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("plot.") + suffix);
    PlotExporter::Options options;
    options.size_mm = QSizeF(100.0, 60.0);
    options.dots_per_inch = 150;

    ModalAnswerer answerer;
    QVERIFY(w.plot()->exports->exportPlot(path, options));
    QVERIFY(answerer.titles.isEmpty());
    QVERIFY(w.window.statusbar->currentMessage().startsWith(QStringLiteral("Plot exported to ")));
    // The file and nothing else is in the folder.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             QStringList{QStringLiteral("plot.") + suffix});

    // Kept for a look by eye when pictures are asked for.
    const QString pictures = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (!pictures.isEmpty() && QDir().mkpath(pictures)) {
        const QString copy = QDir(pictures).filePath(QStringLiteral("plot-export.") + suffix);
        QFile::remove(copy);
        QVERIFY(QFile::copy(path, copy));
    }

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (suffix == QLatin1String("png")) {
        QImage image;
        QVERIFY(image.loadFromData(bytes, "PNG"));
        // 100 x 60 mm at 150 dpi.
        QCOMPARE(image.size(), QSize(591, 354));
        QCOMPARE(image.dotsPerMeterX(), 5906);
        QVERIFY(hasColour(image, pen));
    } else if (suffix == QLatin1String("svg")) {
        QSvgRenderer renderer(bytes);
        QVERIFY(renderer.isValid());
        // The legend names the drawn spectrum; the curve is drawn in its colour.
        QVERIFY(bytes.contains("Spectrum 1"));
        QImage image(600, 360, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        QVERIFY(hasColour(image, pen));
        if (!pictures.isEmpty())
            QVERIFY(image.save(QDir(pictures).filePath(QStringLiteral("plot-export-svg.png"))));
    } else {
        QVERIFY(bytes.startsWith("%PDF-"));
        QVERIFY(bytes.trimmed().endsWith("%%EOF"));
    }
    // The plot on screen has no legend afterwards.
    QVERIFY(w.widget()->legend() == nullptr);
}

void PlotNavigationTest::exportFailuresSayWhyAndLeaveNothing() {
    Window w;
    w.result(bell(1000.0, 41000.0));
    QTemporaryDir folder;
    {
        // A folder that does not exist.
        ModalAnswerer answerer;
        const QString path = folder.filePath(QStringLiteral("missing/plot.png"));
        QVERIFY(!w.plot()->exports->exportPlot(path, {}));
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Export Error")});
        QVERIFY(answerer.texts.value(0).contains(path));
        QVERIFY(!QFile::exists(path));
    }
    {
        // A kind of file that is not written.
        ModalAnswerer answerer;
        QVERIFY(!w.plot()->exports->exportPlot(folder.filePath(QStringLiteral("plot.bmp")), {}));
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Export Error")});
    }
    {
        // The user cancels: nothing is written and nothing is said.
        ModalAnswerer answerer;
        w.plot()->exports->choose = [](QWidget*) {
            return std::optional<std::pair<QString, PlotExporter::Options>>();
        };
        w.plot()->navigator->export_action->trigger();
        QVERIFY(answerer.titles.isEmpty());
    }
    QVERIFY(QDir(folder.path()).entryList(QDir::Files).isEmpty());

    // Chosen in the dialog: written.
    const QString chosen = folder.filePath(QStringLiteral("chosen.svg"));
    w.plot()->exports->choose = [chosen](QWidget*) {
        return std::optional<std::pair<QString, PlotExporter::Options>>(
            std::make_pair(chosen, PlotExporter::Options{}));
    };
    w.plot()->navigator->export_action->trigger();
    QVERIFY(QFile::exists(chosen));
}

namespace {

// A bare plot: white, no axes, a title only or a flat black curve only.
struct BarePlot {
    BarePlot() {
        plot.resize(400, 250);
        for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
            plot.enableAxis(axis, false);
        plot.setAxisScale(QwtPlot::xBottom, 0.0, 1.0);
        plot.setAxisScale(QwtPlot::yLeft, -1.0, 1.0);
        plot.setCanvasBackground(Qt::white);
        static_cast<QwtPlotCanvas*>(plot.canvas())->setFrameStyle(QFrame::NoFrame);
        curve.setPen(Qt::black, 1.0);
        curve.setSamples(QVector<double>{0.0, 1.0}, QVector<double>{0.0, 0.0});
    }
    // Exported as a PNG of 100 x 60 mm at `dpi`.
    QImage exported(int dpi) {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("plot.png"));
        PlotExporter::Options options;
        options.size_mm = QSizeF(100.0, 60.0);
        options.dots_per_inch = dpi;
        plot.replot();
        if (!PlotExporter::exportTo(&plot, {}, path, options).isEmpty())
            return {};
        return QImage(path);
    }
    QwtPlot plot;
    QwtPlotCurve curve;
};

bool dark(const QImage& image, int x, int y) {
    return qGray(image.pixel(x, y)) < 128;
}

// The rows between the highest and the lowest dark pixel, 0 when there is none.
int inkHeight(const QImage& image) {
    int top = -1;
    int bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (dark(image, x, y)) {
                top = top < 0 ? y : top;
                bottom = y;
                break;
            }
    return top < 0 ? 0 : bottom - top + 1;
}

} // namespace

// The same page at 96 and at 300 dpi: text in points and lines grow with the resolution, so a
// print-resolution image is the screen's picture in finer dots, not a small picture on a large
// page.
void PlotNavigationTest::pngExportPaintsAtItsResolution() {
    BarePlot bare;
    QwtText title(QStringLiteral("HEX"));
    QFont font = title.font();
    font.setPointSizeF(12.0);
    title.setFont(font);
    bare.plot.setTitle(title);
    const QImage screen = bare.exported(96);
    const QImage print = bare.exported(300);
    QCOMPARE(print.size(), QSize(1181, 709));
    const double text_scale = double(inkHeight(print)) / inkHeight(screen);
    QVERIFY2(
        inkHeight(screen) > 0 && text_scale > 2.6 && text_scale < 3.7,
        qPrintable(
            QStringLiteral("%1 and %2 rows of text").arg(inkHeight(screen)).arg(inkHeight(print))));

    bare.plot.setTitle(QString());
    bare.curve.attach(&bare.plot);
    const QImage thin = bare.exported(96);
    const QImage thick = bare.exported(300);
    const int thin_rows = inkHeight(thin.copy(thin.width() / 2, 0, 1, thin.height()));
    const int thick_rows = inkHeight(thick.copy(thick.width() / 2, 0, 1, thick.height()));
    QVERIFY2(thin_rows >= 1 && thick_rows >= 2 * thin_rows,
             qPrintable(QStringLiteral("%1 and %2 rows of line").arg(thin_rows).arg(thick_rows)));
    bare.curve.detach();
}

namespace {

// Where the file dialog that `ask` opens starts: its folder and the file it proposes. The
// dialog is cancelled.
struct DialogStart {
    QString folder;
    QString file;
};

DialogStart dialogStart(const std::function<void()>& ask) {
    DialogStart start;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&start] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            start.folder = dialog->directory().absolutePath();
            start.file = dialog->selectedFiles().value(0);
            dialog->reject();
        }
    });
    poll.start(10);
    ask();
    return start;
}

} // namespace

// The plot's Export… and the time series' Export CSV… start in the folder the last export went
// to; before any, in ~/Pictures when it exists, else in the home folder, and they propose a file
// name, never the name of a folder.
void PlotNavigationTest::exportDialogsStartInTheLastFolderUsed() {
    QTemporaryDir home;
    const QByteArray real_home = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    const auto restore = qScopeGuard([&real_home] { qputenv("HOME", real_home); });
    Window w;
    w.result(bell(1000.0, 41000.0));
    w.window.time_series_dock->show();
    const auto plotStart = [&w] {
        return dialogStart([&w] { w.plot()->navigator->export_action->trigger(); });
    };
    const auto seriesStart = [&w] {
        return dialogStart([&w] { w.window.time_series_dock->export_csv_action->trigger(); });
    };

    // No Pictures folder: the home folder.
    for (const DialogStart& start : {plotStart(), seriesStart()}) {
        QCOMPARE(start.folder, QDir(home.path()).absolutePath());
        QVERIFY2(!QFileInfo(start.file).isDir() && QFileInfo(start.file).fileName().contains('.'),
                 qPrintable(start.file));
    }
    QCOMPARE(QFileInfo(plotStart().file).fileName(), QStringLiteral("plot.png"));

    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("Pictures")));
    QCOMPARE(plotStart().folder, QDir(home.path()).filePath(QStringLiteral("Pictures")));

    // An export elsewhere: both start there, also after a restart.
    QVERIFY(QDir(home.path()).mkdir(QStringLiteral("figures")));
    const QString figures = QDir(home.path()).filePath(QStringLiteral("figures"));
    QVERIFY(w.plot()->exports->exportPlot(QDir(figures).filePath(QStringLiteral("a.png")), {}));
    QCOMPARE(plotStart().folder, figures);
    QCOMPARE(seriesStart().folder, figures);
    {
        Window again;
        const DialogStart start =
            dialogStart([&again] { again.window.time_series_dock->export_csv_action->trigger(); });
        QCOMPARE(start.folder, figures);
    }

    // That folder gone: the fallback again.
    QVERIFY(QDir(figures).removeRecursively());
    QCOMPARE(seriesStart().folder, QDir(home.path()).filePath(QStringLiteral("Pictures")));
}

void PlotNavigationTest::copyImage() {
    Window w;
    w.result(bell(1000.0, 41000.0));
    const QColor pen = w.plot()->plotDataItems().last().plot->pen().color();
    QGuiApplication::clipboard()->clear();
    w.plot()->navigator->copy_image_action->trigger();
    const QImage image = QGuiApplication::clipboard()->image();
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), w.widget()->size());
    QVERIFY(hasColour(image, pen));
}

QTEST_MAIN(PlotNavigationTest)
#include "PlotNavigationTest.moc"
