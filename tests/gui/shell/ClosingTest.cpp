#include "data/Spectrum.h"
#include "data/SpectrumFile.h"
#include "data/UnsavedSpectraLog.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/FileIOController.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/TimeSeriesPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ModalAnswerer.h"
#include "support/StartupDialog.h"
#include "support/UnprivilegedScope.h"
#include "views/TimeSeriesDock.h"
#include "views/WorkspaceView.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <memory>
#include <optional>

namespace {

constexpr int PIXELS = 32;
constexpr int WAIT_MS = 15000;

QStringList csvFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

QString lostLog() {
    QFile file(UnsavedSpectraLog::defaultPath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QString();
    return QString::fromUtf8(file.readAll());
}

// A slow disk: each autosave waits until `go` is set, then writes.
AutosaveQueue::Writer heldWriter(const std::atomic<bool>& go) {
    return [&go](const Spectrum& spectrum, const QString& path) {
        QElapsedTimer clock;
        clock.start();
        while (!go && clock.elapsed() < WAIT_MS)
            QThread::msleep(1);
        return SpectrumFile::write(spectrum, path);
    };
}

// Keeps a picture of the box when QUORIX_SCREENSHOTS names a folder.
void picture(QMessageBox* box, const QString& name) {
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    QCoreApplication::processEvents();
    box->grab().save(QDir(folder).filePath(name));
}

// The main window without a device, its results handed over as the device hands them, the
// folder chooser answering from the test.
struct Window {
    Window() {
        initUIWithoutConnecting(window);
        for (int i = 0; i < PIXELS; ++i)
            window.spectrometer->wavelengths << 400.0 + 0.5 * i;
        files().choose_folder = [this](QWidget*, const QString&, const QString&) {
            ++folder_requests;
            return folder_answer;
        };
    }
    ~Window() { QThreadPool::globalInstance()->waitForDone(); }

    FileIOController& files() const { return presenter()->file_io; }
    MainWindowPresenter* presenter() const { return window.main_window_presenter; }
    Workspace* workspace() const { return window.workspace_view()->workspace_model; }
    TimeSeriesPresenter* series() const { return window.time_series_dock->presenter; }

    // `count` results, each kept and followed by the autosave signal, as the device sends them.
    void keptResults(int count) const {
        presenter()->keepSpectra(true);
        for (int i = 0; i < count; ++i) {
            emit window.spectrometer->update_ws_signal(QVector<double>(PIXELS, i + 1.0));
            emit window.spectrometer->autosave_signal();
        }
        presenter()->keepSpectra(false);
    }

    MainWindow window{nullptr};
    std::optional<QString> folder_answer;
    int folder_requests = 0;
};

} // namespace

// Closing the window never drops a measurement without a word: a time series not exported, kept
// spectra that no file holds, autosaves still queued or failed are named, and the user chooses.
class ClosingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void anUnexportedSeriesIsAskedAbout_data();
    void anUnexportedSeriesIsAskedAbout();
    void keptSpectraNoFileHoldsAreAskedAbout_data();
    void keptSpectraNoFileHoldsAreAskedAbout();
    void spectraSavedOrLoadedOrNotKeptAreNotAskedAbout();
    void anAutosaveFailingWhileClosingNamesTheSpectra_data();
    void anAutosaveFailingWhileClosingNamesTheSpectra();
    void autosavesStillQueuedAreNamedAndCanBeWaitedFor();
    void screenshots();
};

void ClosingTest::initTestCase() {
    QuorixResources::init();
}

void ClosingTest::init() {
    QSettings().clear();
    QFile::remove(UnsavedSpectraLog::defaultPath());
}

void ClosingTest::anUnexportedSeriesIsAskedAbout_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<bool>("exported");
    QTest::newRow("Cancel keeps the window") << "Cancel" << false << false;
    QTest::newRow("Quit without exporting") << "Quit without exporting" << true << false;
    QTest::newRow("Export… writes the series, then quits") << "Export…" << true << true;
}

void ClosingTest::anUnexportedSeriesIsAskedAbout() {
    QFETCH(QString, answer);
    QFETCH(bool, closes);
    QFETCH(bool, exported);

    Window w;
    QVERIFY(w.series()->setBands(
        {TimeSeriesPresenter::Band{SeriesBand::window(405.0, 2.0), Rgb{200, 0, 0}, true, 0}}));
    QVERIFY(w.window.isVisible());
    // Rows measured live; the spectra themselves are not kept.
    for (int i = 0; i < 3; ++i)
        emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, i + 1.0));
    QCOMPARE(w.series()->series().size(), 3);
    QTemporaryDir folder;
    const QString csv = folder.filePath(QStringLiteral("series.csv"));
    w.series()->choose_csv = [&csv] { return csv; };

    ModalAnswerer answerer(QStringList{answer});
    QCOMPARE(w.window.close(), closes);
    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Quit")});
    QCOMPARE(answerer.texts.first(), QStringLiteral("The time series is not exported: the 3 points "
                                                    "recorded are lost when the window closes."));
    QCOMPARE(w.window.isVisible(), !closes);
    QCOMPARE(QFile::exists(csv), exported);
    if (closes)
        return;
    // Once exported, closing asks nothing more about it.
    QVERIFY(w.series()->exportCsv(csv));
    ModalAnswerer none(QStringList{});
    QVERIFY(w.window.close());
    QVERIFY(none.titles.isEmpty());
}

void ClosingTest::keptSpectraNoFileHoldsAreAskedAbout_data() {
    QTest::addColumn<QStringList>("answers");
    // Where Save… saves: a folder of the test, or one that does not exist.
    QTest::addColumn<bool>("folder_exists");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("files");

    QTest::newRow("Cancel keeps the window") << QStringList{"Cancel"} << true << false << 1 << 0;
    QTest::newRow("Quit without saving")
        << QStringList{"Quit without saving"} << true << true << 1 << 0;
    QTest::newRow("Save… writes them all, then quits")
        << QStringList{"Save…"} << true << true << 1 << 3;
    QTest::newRow("Save… that fails asks again")
        << QStringList{"Save…", "Quit without saving"} << false << true << 2 << 0;
}

void ClosingTest::keptSpectraNoFileHoldsAreAskedAbout() {
    QFETCH(QStringList, answers);
    QFETCH(bool, folder_exists);
    QFETCH(bool, closes);
    QFETCH(int, questions);
    QFETCH(int, files);

    Window w;
    QVERIFY(!w.presenter()->autosave);
    w.keptResults(3);
    QTemporaryDir folder;
    w.folder_answer = folder_exists ? folder.path() : folder.filePath(QStringLiteral("gone/away"));

    ModalAnswerer answerer(answers);
    QCOMPARE(w.window.close(), closes);
    QCOMPARE(answerer.texts.size(), questions);
    QCOMPARE(answerer.titles.first(), QStringLiteral("Quit"));
    QCOMPARE(answerer.texts.first(),
             QStringLiteral("3 spectra are not saved: Spectrum 1, Spectrum 2, Spectrum 3."));
    if (questions > 1) {
        QVERIFY2(answerer.texts[1].startsWith(QStringLiteral(
                     "3 spectra are not saved: Spectrum 1, Spectrum 2, Spectrum 3.\n\nSaving "
                     "into ")),
                 qPrintable(answerer.texts[1]));
        QVERIFY2(answerer.texts[1].contains(QStringLiteral("gone/away")),
                 qPrintable(answerer.texts[1]));
    }
    QCOMPARE(w.window.isVisible(), !closes);
    const QStringList written = csvFiles(folder.path());
    QCOMPARE(written.size(), files);
    for (int row = 0; row < files; ++row) {
        const auto read = SpectrumFile::read(
            SpectrumFile::filePath(*w.workspace()->getSpectrum(row), folder.path()));
        QVERIFY2(read.ok(), qPrintable(read.message));
    }
}

// A spectrum saved with Save Spectra, one read from a file and the live newest result (never
// kept) would not be lost: only the rest is named.
void ClosingTest::spectraSavedOrLoadedOrNotKeptAreNotAskedAbout() {
    Window w;
    w.keptResults(3);
    QTemporaryDir folder;
    w.folder_answer = folder.path();
    // Save Spectra with only the second one checked.
    for (const int row : {0, 2})
        w.workspace()->list_view_model->item(row)->setCheckState(Qt::Unchecked);
    w.presenter()->saveSelectedSpectra();
    QVERIFY(QTest::qWaitFor([&w] { return w.presenter()->worker == nullptr; }, WAIT_MS));
    QCOMPARE(csvFiles(folder.path()).size(), 1);
    // Spectrum 1 loaded back as a file; then a live result that is not kept.
    const QString first = SpectrumFile::filePath(*w.workspace()->getSpectrum(0), folder.path());
    QVERIFY(SpectrumFile::write(*w.workspace()->getSpectrum(0), folder.path()).done());
    w.files().choose_files = [&first](QWidget*, const QString&, const QString&, const QString&) {
        return QStringList{first};
    };
    w.presenter()->loadSelectedSpectra();
    QVERIFY(QTest::qWaitFor([&w] { return w.presenter()->worker == nullptr; }, WAIT_MS));
    QCOMPARE(w.workspace()->count(), 4);
    emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 9.0));
    QCOMPARE(w.workspace()->count(), 5);

    ModalAnswerer answerer(QStringList{"Cancel"});
    QVERIFY(!w.window.close());
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral("2 spectra are not saved: Spectrum 1, Spectrum 3.")});
}

void ClosingTest::anAutosaveFailingWhileClosingNamesTheSpectra_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("Quit and Lose Them") << "Quit and Lose Them";
    QTest::newRow("Save Elsewhere…") << "Save Elsewhere…";
}

// Autosave into a folder that refuses writing, the writes failing only once the close has begun:
// the spectra are named in a question, not dropped in silence.
void ClosingTest::anAutosaveFailingWhileClosingNamesTheSpectra() {
    QFETCH(QString, answer);

    QTemporaryDir autosave_folder;
    QTemporaryDir elsewhere;
    QVERIFY(QFile::setPermissions(autosave_folder.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                              QFile::ReadOther | QFile::ExeOther));
    Window w;
    w.folder_answer = autosave_folder.path();
    w.window.toggle_autosave_action->setChecked(true);
    QVERIFY(w.presenter()->autosave);
    // Each write waits until the window is closing.
    std::atomic<bool> closing{false};
    w.files().autosave_queue.setWriter(heldWriter(closing));
    w.keptResults(3);
    QCOMPARE(w.files().autosave_queue.pending(), 3);

    std::optional<UnprivilegedScope> nobody;
    nobody.emplace();
    if (!nobody->ok())
        QSKIP("cannot give up root's rights here");
    closing = true;
    w.folder_answer = elsewhere.path();
    ModalAnswerer answerer(QStringList{answer});
    // The rights come back before the answer: the log and the other folder are written as root.
    answerer.on_box = [&nobody](QMessageBox* box) {
        nobody.reset();
        picture(box, QStringLiteral("closing-autosave-failed.png"));
    };
    QVERIFY(w.window.close());
    nobody.reset();

    QCOMPARE(answerer.titles, QStringList{QStringLiteral("Quit")});
    const QString text = answerer.texts.first();
    QVERIFY2(text.startsWith(QStringLiteral(
                 "3 kept spectra were not written: Spectrum 1, Spectrum 2, Spectrum 3.\n\n"
                 "Autosave failed: ")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Permission denied")), qPrintable(text));
    QVERIFY(csvFiles(autosave_folder.path()).isEmpty());
    if (answer == QLatin1String("Quit and Lose Them")) {
        // Kept where the next start does not rewrite it.
        const QString log = lostLog();
        QVERIFY2(log.contains(QStringLiteral("Quit with 3 spectra kept not written")) &&
                     log.contains(QStringLiteral("Spectrum 1, Spectrum 2, Spectrum 3")),
                 qPrintable(log));
        QVERIFY(csvFiles(elsewhere.path()).isEmpty());
    } else {
        QCOMPARE(csvFiles(elsewhere.path()).size(), 3);
        QVERIFY(lostLog().isEmpty());
    }
}

// The close wait is given up ("Stop Waiting") while autosaves are still queued: they are named,
// and Wait writes every one before the window goes.
void ClosingTest::autosavesStillQueuedAreNamedAndCanBeWaitedFor() {
    QTemporaryDir folder;
    Window w;
    w.folder_answer = folder.path();
    w.window.toggle_autosave_action->setChecked(true);
    std::atomic<bool> release{false};
    w.files().autosave_queue.setWriter(heldWriter(release));
    w.keptResults(2);

    // The progress dialog is cancelled as soon as it shows; the question that follows is
    // answered with Wait, and the writes go on.
    QTimer stopper;
    QObject::connect(&stopper, &QTimer::timeout, [&release] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = qobject_cast<QProgressDialog*>(widget);
            if (progress && progress->isVisible() && !release) {
                progress->cancel();
                return;
            }
        }
    });
    stopper.start(10);
    ModalAnswerer answerer(QStringList{"Wait"});
    answerer.on_box = [&release, &stopper](QMessageBox* box) {
        stopper.stop();
        release = true;
        picture(box, QStringLiteral("closing-autosave-waiting.png"));
    };
    QVERIFY(w.window.close());
    QCOMPARE(answerer.texts,
             QStringList{QStringLiteral(
                 "2 spectra still waiting to be autosaved: Spectrum 1, Spectrum 2.")});
    QCOMPARE(csvFiles(folder.path()).size(), 2);
    QVERIFY(lostLog().isEmpty());
}

void ClosingTest::screenshots() {
    const QString folder = qEnvironmentVariable("QUORIX_SCREENSHOTS");
    if (folder.isEmpty())
        QSKIP("QUORIX_SCREENSHOTS names no folder for pictures");
    for (const bool dark : {false, true}) {
        Window w;
        w.window.toggle_dark_mode_action->setChecked(dark);
        QVERIFY(w.series()->setBands(
            {TimeSeriesPresenter::Band{SeriesBand::window(405.0, 2.0), Rgb{200, 0, 0}, true, 0}}));
        w.keptResults(3);
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");
        int shot = 0;
        ModalAnswerer answerer(QStringList{"Quit without exporting", "Cancel"});
        answerer.on_box = [&](QMessageBox* box) {
            QCoreApplication::processEvents();
            QVERIFY(box->grab().save(
                QDir(folder).filePath(QStringLiteral("closing-%1-%2.png").arg(++shot).arg(theme))));
        };
        QVERIFY(!w.window.close());
        QCOMPARE(shot, 2);
        w.window.toggle_dark_mode_action->setChecked(false);
    }
}

QTEST_MAIN(ClosingTest)
#include "ClosingTest.moc"
