#include "presenters/FileIOController.h"

#include "data/Spectrum.h"
#include "data/SpectrumFile.h"
#include "data/SpectrumLoadQueue.h"
#include "device/Spectrometer.h"
#include "device/WorkerSignals.h"
#include "models/Workspace.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "support/ModalAnswerer.h"
#include "support/StartupDialog.h"
#include "support/UnprivilegedScope.h"
#include "support/WriterlessFifo.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceFrame.h"
#include "views/WorkspaceView.h"
#include "widgets/RunnerProgress.h"
#include "widgets/SpectrumCurve.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include <memory>

namespace {

constexpr int PIXELS = 32;
constexpr int WAIT_MS = 15000;

QStringList csvFiles(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
}

// The main window without a device; results are handed to the workspace the way the device
// hands them over, and the folder and file choosers answer from the test.
struct Window {
    Window() {
        initUIWithoutConnecting(window);
        for (int i = 0; i < PIXELS; ++i)
            window.spectrometer->wavelengths << 400.0 + 0.5 * i;
        files().choose_folder = [this](QWidget*, const QString& title, const QString& start) {
            folder_requests << QStringList{title, start};
            return folder_answer;
        };
        files().choose_files = [this](QWidget*, const QString& title, const QString& start,
                                      const QString& filter) {
            files_requests << QStringList{title, start, filter};
            return files_answer;
        };
    }
    ~Window() { QThreadPool::globalInstance()->waitForDone(); }

    FileIOController& files() const { return presenter()->file_io; }
    MainWindowPresenter* presenter() const { return window.main_window_presenter; }
    WorkspaceView* view() const { return window.workspace_view(); }
    Workspace* workspace() const { return view()->workspace_model; }

    // `count` kept spectra, the values of spectrum i all i + 1.
    void keptResults(int count) const {
        presenter()->keepSpectra(true);
        for (int i = 0; i < count; ++i)
            emit window.spectrometer->update_ws_signal(QVector<double>(PIXELS, i + 1.0));
        presenter()->keepSpectra(false);
    }
    // Waits until the file task has ended and the status bar is tidied up.
    bool taskEnded() const {
        return QTest::qWaitFor([this] { return presenter()->worker == nullptr; }, WAIT_MS);
    }
    // Writes every spectrum of the list into `folder`, then empties the list; the files' paths
    // (empty when a write failed).
    QStringList writeAllThenClear(const QString& folder) const {
        QStringList paths;
        for (int row = 0; row < workspace()->count(); ++row) {
            const auto outcome = SpectrumFile::write(*workspace()->getSpectrum(row), folder);
            if (!outcome.done())
                return {};
            paths << outcome.path;
        }
        ModalAnswerer yes(QMessageBox::Yes);
        view()->workspace_view_presenter->clearAllSpectra();
        return paths;
    }
    // The files in `folder` once autosave has written everything queued.
    QStringList autosavedFiles(const QString& folder) const {
        if (!files().waitForAutosave(WAIT_MS))
            return {QStringLiteral("(autosave still writing)")};
        return csvFiles(folder);
    }
    QStringList names() const {
        QStringList list;
        for (int row = 0; row < workspace()->count(); ++row)
            list << workspace()->getSpectrum(row)->name();
        return list;
    }

    MainWindow window{nullptr};
    std::optional<QString> folder_answer;
    QStringList files_answer;
    QList<QStringList> folder_requests;
    QList<QStringList> files_requests;
};

// A read that never returns until the test lets it go, as one on a network share that stopped
// answering. Declared after the window, it lets the read go before the window is torn down.
struct HungRead {
    ~HungRead() { release(); }
    BoundedFileRead::Source source() {
        return [state = state](const QString&, qint64, std::atomic<qint64>&) {
            std::unique_lock<std::mutex> lock(state->mutex);
            ++state->entered;
            state->changed.wait(lock, [&state] { return state->released; });
            BoundedFileRead::Outcome outcome;
            outcome.failure = BoundedFileRead::Failure::Other;
            outcome.reason = QStringLiteral("released");
            return outcome;
        };
    }
    int entered() const {
        const std::lock_guard<std::mutex> lock(state->mutex);
        return state->entered;
    }
    void release() {
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->released = true;
        state->changed.notify_all();
    }
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        bool released = false;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace

class FileIOTest : public QObject {
    Q_OBJECT

private slots:
    void savingWritesEveryCheckedSpectrumOnceAndRemembersTheFolder();
    void theOpenDialogsFilterListsTheSpectrumFiles();
    void savingWithNothingCheckedAsksForNoFolder();
    void cancellingTheFolderChooserSavesNothing();
    void failedFilesAreReportedInOneSummary();
    void stoppingASaveSkipsTheRemainingSpectra();
    void refusedAccessIsReportedAsAPermissionError_data();
    void refusedAccessIsReportedAsAPermissionError();
    void savedWavelengthsAreTheDrawnOnes();
    void loadingAddsKeptSpectraInTheChosenOrder();
    void stoppingALoadMidwayKeepsWhatArrived();
    void aLoadOfManyFilesAddsEveryFileInOrder();
    void aFifoIsRefusedByNameAndTheOtherFilesLoad();
    void stopEndsALoadWhoseReadNeverReturns();
    void theWindowClosesWhileAReadNeverReturns_data();
    void theWindowClosesWhileAReadNeverReturns();
    void filesLoadedAfterAContinuousRunAreShown();
    void loadingKeepsTheUnkeptMeasurement();
    void aLoadedFileIsNeverDesignated_data();
    void aLoadedFileIsNeverDesignated();
    void aBadFileAmongGoodOnesIsReportedAndTheOthersLoad();
    void cancellingTheOpenDialogStartsNothing();
    void aSecondTaskWhileOneRunsIsRefused();
    void autosaveAsksForAFolderAndCancellingTurnsItOff();
    void autosaveWritesEachKeptSpectrumOnce();
    void keepingAutosavesAtOnceAndOnlyOnce_data();
    void keepingAutosavesAtOnceAndOnlyOnce();
    void autosaveIntoAVanishedFolderTurnsAutosaveOff();
    void aFailedAutosaveTurnsItOffWithOneMessage_data();
    void aFailedAutosaveTurnsItOffWithOneMessage();
    void closingWritesTheQueuedAutosavesFirst();
    void closingDuringASaveStopsAfterTheFileInHand();
};

void FileIOTest::savingWritesEveryCheckedSpectrumOnceAndRemembersTheFolder() {
    Window w;
    w.keptResults(3);
    // Unchecked spectra are not saved.
    w.workspace()->list_view_model->item(1)->setCheckState(Qt::Unchecked);
    QTemporaryDir folder;
    w.folder_answer = folder.path();

    w.presenter()->saveSelectedSpectra();
    QCOMPARE(w.folder_requests.size(), 1);
    QCOMPARE(w.folder_requests[0], (QStringList{QStringLiteral("Save Spectra"), QDir::homePath()}));
    QVERIFY(w.window.progressbar->isVisible() || w.presenter()->worker == nullptr);
    QVERIFY(w.taskEnded());
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Saved 2 of 2 spectra in %1").arg(folder.path()));
    QCOMPARE(w.presenter()->save_dir, std::optional<QString>(folder.path()));
    QVERIFY(!w.window.progressbar->isVisible());
    QVERIFY(!w.window.stop_progress_button->isVisible());

    const QStringList written = csvFiles(folder.path());
    QCOMPARE(written.size(), 2);
    QVERIFY(written[0].startsWith(QStringLiteral("Spectrum 1 -- ")));
    QVERIFY(written[1].startsWith(QStringLiteral("Spectrum 3 -- ")));
    const auto read = SpectrumFile::read(folder.filePath(written[1]));
    QVERIFY2(read.ok(), qPrintable(read.message));
    QCOMPARE(read.record->Intensity, QVector<double>(PIXELS, 3.0));

    // Saving again into the same folder leaves the files as they are and reports nothing; the
    // spectrum changed since lands beside its first file; the chooser now starts in the folder
    // saved into.
    QFile first(folder.filePath(written[0]));
    QVERIFY(first.open(QIODevice::ReadOnly));
    const QByteArray before = first.readAll();
    first.close();
    w.workspace()->getSpectrum(0)->setComment(QStringLiteral("changed"));
    ModalAnswerer answerer;
    w.presenter()->saveSelectedSpectra();
    QCOMPARE(w.folder_requests[1][1], folder.path());
    QVERIFY(w.taskEnded());
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Saved 2 of 2 spectra in %1 (1 already there, unchanged)")
                 .arg(folder.path()));
    QString changed = written[0];
    changed.insert(changed.size() - 4, QStringLiteral(" (2)"));
    QCOMPARE(csvFiles(folder.path()), (QStringList{changed, written[0], written[1]}));
    QVERIFY(first.open(QIODevice::ReadOnly));
    QCOMPARE(first.readAll(), before);
    QVERIFY(answerer.titles.isEmpty());
}

void FileIOTest::savingWithNothingCheckedAsksForNoFolder() {
    Window w;
    w.keptResults(1);
    w.workspace()->list_view_model->item(0)->setCheckState(Qt::Unchecked);
    w.presenter()->saveSelectedSpectra();
    QVERIFY(w.folder_requests.isEmpty());
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Please select at least one spectrum."));
    QCOMPARE(w.presenter()->worker, nullptr);
}

void FileIOTest::cancellingTheFolderChooserSavesNothing() {
    Window w;
    w.keptResults(1);
    w.presenter()->saveSelectedSpectra();
    QCOMPARE(w.folder_requests.size(), 1);
    QCOMPARE(w.presenter()->worker, nullptr);
    QVERIFY(!w.presenter()->save_dir);
}

void FileIOTest::failedFilesAreReportedInOneSummary() {
    Window w;
    w.keptResults(2);
    QTemporaryDir parent;
    // The chosen folder disappears before the task writes into it.
    const QString gone = parent.filePath(QStringLiteral("gone"));
    w.folder_answer = gone;
    ModalAnswerer answerer;
    w.presenter()->saveSelectedSpectra();
    QVERIFY(w.taskEnded());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 1, WAIT_MS);
    QCOMPARE(answerer.titles[0], QStringLiteral("Saving Failed"));
    QVERIFY2(answerer.texts[0].startsWith(QStringLiteral("2 of 2 files could not be saved:")),
             qPrintable(answerer.texts[0]));
    QVERIFY(answerer.texts[0].contains(QStringLiteral("Spectrum 1 -- ")));
    QVERIFY(answerer.texts[0].contains(QStringLiteral("Spectrum 2 -- ")));
    QVERIFY(!QFileInfo::exists(gone));
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Saved 0 of 2 spectra in %1; 2 failed").arg(gone));
}

void FileIOTest::stoppingASaveSkipsTheRemainingSpectra() {
    Window w;
    w.keptResults(10);
    QList<Spectrum> spectra;
    for (int row = 0; row < 10; ++row)
        spectra << *w.workspace()->getSpectrum(row);
    QTemporaryDir folder;
    std::atomic<bool> in_progress{true};
    int progress = 0;
    QVariant result;
    // The user stops while the fourth file is being written: it is finished, nothing after it.
    FileIOController::saveSpectra(
        spectra, folder.path(), in_progress,
        [&](const QVariant&) {
            if (++progress == 4)
                in_progress = false;
        },
        [&](const QVariant& value) { result = value; });
    QCOMPARE(csvFiles(folder.path()).size(), 4);
    QCOMPARE(progress, 4);
    const auto report = result.value<FileIOReport>();
    QCOMPARE(report.done, 4);
    QCOMPARE(report.skipped, 6);
    QVERIFY(report.failures.isEmpty());
    // The account says what is on disk and what was left out and why; no box.
    ModalAnswerer answerer;
    w.files().fileIOResult(result);
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Saved 4 of 10 spectra in %1; 6 skipped: the task was stopped")
                 .arg(folder.path()));
    QVERIFY(answerer.titles.isEmpty());
}

void FileIOTest::refusedAccessIsReportedAsAPermissionError_data() {
    QTest::addColumn<bool>("saving");
    QTest::newRow("saving into a read-only folder") << true;
    QTest::newRow("loading an unreadable file") << false;
}

// The operating system refuses the folder or the file: one "PermissionError" box with its own
// description, nothing written or added, and the status bar does not claim otherwise.
void FileIOTest::refusedAccessIsReportedAsAPermissionError() {
    QFETCH(bool, saving);

    Window w;
    w.keptResults(1);
    QTemporaryDir folder;
    const auto file = SpectrumFile::write(*w.workspace()->getSpectrum(0), folder.path());
    QVERIFY2(file.done(), qPrintable(file.message()));
    QTemporaryDir target;
    QVERIFY(QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                     QFile::ReadOther | QFile::ExeOther));
    QVERIFY(QFile::setPermissions(file.path, QFile::WriteOwner));
    w.folder_answer = target.path();
    w.files_answer = QStringList{file.path};
    ModalAnswerer answerer;
    {
        const UnprivilegedScope unprivileged;
        if (!unprivileged.ok())
            QSKIP("running as root, which ignores file permissions, and unable to give up "
                  "root's rights here");
        if (saving)
            w.presenter()->saveSelectedSpectra();
        else
            w.presenter()->loadSelectedSpectra();
        QVERIFY(w.taskEnded());
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 1, WAIT_MS);
    QCOMPARE(answerer.titles[0], QStringLiteral("PermissionError"));
    QVERIFY2(answerer.texts[0].startsWith(
                 QStringLiteral("Permission denied: cannot use file file or directory")),
             qPrintable(answerer.texts[0]));
    QCOMPARE(w.workspace()->count(), 1);
    QVERIFY(csvFiles(target.path()).isEmpty());
    QCOMPARE(w.window.statusbar->currentMessage(),
             saving ? QStringLiteral("Saved 0 of 1 spectrum in %1; 1 failed").arg(target.path())
                    : QStringLiteral("Loaded 0 of 1 file; 1 failed"));
    QVERIFY(QFile::setPermissions(target.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// A recalibration between two measurements: each spectrum is drawn over the wavelengths it was
// measured with, before and after the plot is refreshed, and its file holds exactly those.
void FileIOTest::savedWavelengthsAreTheDrawnOnes() {
    Window w;
    w.keptResults(1);
    const QVector<double> before = w.window.spectrometer->wavelengths;
    QVector<double> after;
    for (int i = 0; i < PIXELS; ++i)
        after << 402.25 + 0.49 * i;
    w.window.spectrometer->wavelengths = after;
    w.keptResults(1);

    SpectrometerPlotPresenter* plot = w.window.plot_view()->presenter;
    const auto drawn = [plot](int row) {
        QVector<double> x;
        const auto* curve = plot->plotDataItems().at(row).plot.get();
        for (size_t i = 0; i < curve->dataSize(); ++i)
            x << curve->sample(i).x();
        return x;
    };
    QCOMPARE(drawn(0), before);
    QCOMPARE(drawn(1), after);
    w.view()->workspace_view_presenter->updateSmoothing();
    QCOMPARE(drawn(0), before);
    QCOMPARE(drawn(1), after);

    QTemporaryDir folder;
    w.folder_answer = folder.path();
    w.presenter()->saveSelectedSpectra();
    QVERIFY(w.taskEnded());
    for (int row = 0; row < 2; ++row) {
        const auto read = SpectrumFile::read(
            SpectrumFile::filePath(*w.workspace()->getSpectrum(row), folder.path()));
        QVERIFY2(read.ok(), qPrintable(read.message));
        QCOMPARE(read.record->Wavelength, drawn(row));
    }
}

void FileIOTest::loadingAddsKeptSpectraInTheChosenOrder() {
    Window w;
    w.keptResults(3);
    QTemporaryDir folder;
    QStringList paths;
    for (int row = 0; row < 3; ++row) {
        Spectrum spectrum = *w.workspace()->getSpectrum(row);
        spectrum.setName(QStringLiteral("Lamp %1").arg(row + 1));
        const auto outcome = SpectrumFile::write(spectrum, folder.path());
        QVERIFY2(outcome.done(), qPrintable(outcome.message()));
        paths << outcome.path;
    }
    {
        ModalAnswerer yes(QMessageBox::Yes);
        w.view()->workspace_view_presenter->clearAllSpectra();
    }
    QCOMPARE(w.workspace()->count(), 0);

    w.files_answer = QStringList{paths[2], paths[0], paths[1]};
    QSignalSpy progress(w.window.progressbar, &QProgressBar::valueChanged);
    w.presenter()->loadSelectedSpectra();
    QCOMPARE(w.files_requests.size(), 1);
    QCOMPARE(w.files_requests[0], (QStringList{QStringLiteral("Load Spectra"), QDir::homePath(),
                                               QStringLiteral("CSV (*.csv)")}));
    QCOMPARE(w.window.progressbar->maximum(), 3);
    QCOMPARE(w.window.progressbar->format(), QStringLiteral("Loading..."));
    QVERIFY(w.taskEnded());
    QCOMPARE(w.names(), (QStringList{QStringLiteral("Lamp 3"), QStringLiteral("Lamp 1"),
                                     QStringLiteral("Lamp 2")}));
    for (int row = 0; row < 3; ++row)
        QCOMPARE(w.workspace()->getSpectrum(row)->spectrum_type(),
                 std::optional<QString>(QStringLiteral("Loaded")));
    // The bar climbs to 3 (files arrive in batches), then goes back to 0 when it is hidden.
    QList<int> values;
    for (const auto& arguments : progress)
        values << arguments.at(0).toInt();
    QVERIFY(values.size() >= 2);
    QCOMPARE(values.mid(values.size() - 2), (QList<int>{3, 0}));
    QVERIFY(std::is_sorted(values.begin(), values.end() - 1));
    QVERIFY(!w.window.progressbar->isVisible());
    QCOMPARE(w.presenter()->load_dir, std::optional<QString>(folder.path()));
    // Afterwards new measurements are replaced again, as before the load.
    QVERIFY(!w.view()->keep_new_spectra);
    emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 9.0));
    emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 8.0));
    QCOMPARE(w.workspace()->count(), 4);
}

// The user stops a load of many files once a few have arrived: the loading thread is never far
// ahead of the list, so only the few files already read come after the Stop; those loaded are
// whole, checked and in order, and the status bar counts the rest as skipped.
void FileIOTest::stoppingALoadMidwayKeepsWhatArrived() {
    constexpr int FILES = 200;
    Window w;
    w.keptResults(1);
    QTemporaryDir folder;
    const QStringList one = w.writeAllThenClear(folder.path());
    QCOMPARE(one.size(), 1);
    QStringList paths;
    for (int i = 0; i < FILES; ++i) {
        const QString copy =
            folder.filePath(QStringLiteral("copy %1.csv").arg(i, 3, 10, QChar('0')));
        QVERIFY(QFile::copy(one.first(), copy));
        paths << copy;
    }
    w.files_answer = paths;
    int at_stop = -1;
    ModalAnswerer yes(QMessageBox::Yes);
    QObject::connect(w.window.progressbar, &QProgressBar::valueChanged, &w.window,
                     [&w, &at_stop](int value) {
                         if (value < 5 || at_stop >= 0)
                             return;
                         at_stop = w.workspace()->count();
                         // The user presses Stop on the next turn of the event loop.
                         QTimer::singleShot(0, &w.window, [&w, &at_stop] {
                             at_stop = w.workspace()->count();
                             w.presenter()->stopFileIOProgress();
                         });
                     });
    w.presenter()->loadSelectedSpectra();
    QVERIFY(w.taskEnded());
    QVERIFY(at_stop >= 5);
    const int loaded = w.workspace()->count();
    QVERIFY2(loaded - at_stop <= SpectrumLoadQueue::MAX_AHEAD + 1,
             qPrintable(QStringLiteral("%1 at Stop, %2 in the end").arg(at_stop).arg(loaded)));
    QVERIFY(loaded < FILES);
    for (int row = 0; row < loaded; ++row)
        QCOMPARE(w.workspace()->list_view_model->item(row)->checkState(), Qt::Checked);
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Loaded %1 of %2 files; %3 skipped: the task was stopped")
                 .arg(loaded)
                 .arg(FILES)
                 .arg(FILES - loaded));
    QCOMPARE(yes.titles, QStringList{QStringLiteral("Stop progress?")});
}

// Not stopped, a load of many files adds every one, in the order chosen, and the progress bar
// climbs to the last file.
void FileIOTest::aLoadOfManyFilesAddsEveryFileInOrder() {
    constexpr int FILES = 150;
    Window w;
    QTemporaryDir folder;
    QStringList paths;
    for (int i = 0; i < FILES; ++i) {
        emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, i + 1.0));
        Spectrum spectrum = *w.workspace()->lastSpectrum();
        spectrum.setName(QStringLiteral("File %1").arg(i));
        const auto outcome = SpectrumFile::write(spectrum, folder.path());
        QVERIFY2(outcome.done(), qPrintable(outcome.message()));
        paths << outcome.path;
    }
    {
        ModalAnswerer yes(QMessageBox::Yes);
        w.view()->workspace_view_presenter->clearAllSpectra();
    }
    // Chosen in an order of their own: the reverse of writing.
    std::reverse(paths.begin(), paths.end());
    w.files_answer = paths;
    QList<int> values;
    QObject::connect(w.window.progressbar, &QProgressBar::valueChanged, &w.window,
                     [&values](int value) { values << value; });
    w.presenter()->loadSelectedSpectra();
    QVERIFY(w.taskEnded());
    QCOMPARE(w.workspace()->count(), FILES);
    for (int row = 0; row < FILES; ++row) {
        const int written = FILES - 1 - row;
        QCOMPARE(w.workspace()->getSpectrum(row)->name(), QStringLiteral("File %1").arg(written));
        QCOMPARE(w.workspace()->getSpectrum(row)->data(), QVector<double>(PIXELS, written + 1.0));
    }
    // The bar climbs to the last file, then is reset as it is hidden.
    QVERIFY(values.size() >= 2);
    QCOMPARE(values.last(), 0);
    values.removeLast();
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(values.last(), FILES);
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Loaded %1 of %1 files").arg(FILES));
}

// A FIFO among the chosen files is refused by name at once (nothing waits for a writer); the
// other files load.
void FileIOTest::aFifoIsRefusedByNameAndTheOtherFilesLoad() {
    QTemporaryDir folder;
    const WriterlessFifo fifo(folder.filePath(QStringLiteral("pipe.csv")), WAIT_MS);
    QVERIFY(fifo.made());
    Window w;
    w.keptResults(1);
    const QStringList good = w.writeAllThenClear(folder.path());
    QCOMPARE(good.size(), 1);
    w.files_answer = QStringList{fifo.path(), good.first()};
    ModalAnswerer answerer;
    w.presenter()->loadSelectedSpectra();
    QVERIFY(w.taskEnded());
    QCOMPARE(w.workspace()->count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 1, WAIT_MS);
    QCOMPARE(answerer.titles[0], QStringLiteral("Loading Failed"));
    QVERIFY2(answerer.texts[0].contains(fifo.path() + QStringLiteral(": is a FIFO, not a file")),
             qPrintable(answerer.texts[0]));
    QCOMPARE(w.window.statusbar->currentMessage(), QStringLiteral("Loaded 1 of 2 files; 1 failed"));
}

// A file whose read never returns (a hung network share): Stop ends the load at once, the file
// in hand and the rest are skipped, and the next load is not refused.
void FileIOTest::stopEndsALoadWhoseReadNeverReturns() {
    Window w;
    HungRead hung;
    w.keptResults(1);
    QTemporaryDir folder;
    const QStringList good = w.writeAllThenClear(folder.path());
    QCOMPARE(good.size(), 1);
    w.files().read_source = hung.source();
    w.files_answer = QStringList{good.first(), good.first(), good.first()};
    w.presenter()->loadSelectedSpectra();
    QTRY_COMPARE_WITH_TIMEOUT(hung.entered(), 1, WAIT_MS);
    {
        ModalAnswerer yes(QMessageBox::Yes);
        w.presenter()->stopFileIOProgress();
    }
    QVERIFY(w.taskEnded());
    QCOMPARE(hung.entered(), 1);
    QCOMPARE(w.workspace()->count(), 0);
    QCOMPARE(w.window.statusbar->currentMessage(),
             QStringLiteral("Loaded 0 of 3 files; 3 skipped: the task was stopped"));

    // The read is still stuck; a new load goes ahead all the same.
    w.files().read_source = {};
    w.files_answer = QStringList{good.first()};
    ModalAnswerer answerer;
    w.presenter()->loadSelectedSpectra();
    QVERIFY(w.taskEnded());
    QCOMPARE(w.workspace()->count(), 1);
    QVERIFY(answerer.titles.isEmpty());
}

void FileIOTest::theWindowClosesWhileAReadNeverReturns_data() {
    QTest::addColumn<bool>("closed");
    QTest::newRow("closed by the user") << true;
    QTest::newRow("destroyed without a close") << false;
}

// The window goes while a read hangs: the load ends without waiting for the read, the window's
// pool is free, and the window's destructor returns.
void FileIOTest::theWindowClosesWhileAReadNeverReturns() {
    QFETCH(bool, closed);
    HungRead hung;
    auto w = std::make_unique<Window>();
    w->files().read_source = hung.source();
    w->files_answer = QStringList{QStringLiteral("/on/a/hung/share.csv")};
    w->presenter()->loadSelectedSpectra();
    QTRY_COMPARE_WITH_TIMEOUT(hung.entered(), 1, WAIT_MS);
    ModalAnswerer yes(QMessageBox::Yes);
    if (closed) {
        w->window.close();
        QVERIFY(w->window.threadpool()->waitForDone(WAIT_MS));
        QVERIFY(w->taskEnded());
    }
    w.reset();
    QCOMPARE(hung.entered(), 1);
}

// After a continuous run the spectrometer still calls its last run continuous: loaded files must
// arrive checked (drawn) all the same, and the end of the load unchecks none of them.
void FileIOTest::filesLoadedAfterAContinuousRunAreShown() {
    Window w;
    w.keptResults(3);
    QTemporaryDir folder;
    const QStringList paths = w.writeAllThenClear(folder.path());
    QCOMPARE(paths.size(), 3);
    w.window.spectrometer->is_continuous = true;
    w.files_answer = paths;
    w.presenter()->loadSelectedSpectra();
    QVERIFY(w.taskEnded());
    QCOMPARE(w.workspace()->count(), 3);
    for (int row = 0; row < 3; ++row)
        QCOMPARE(w.workspace()->list_view_model->item(row)->checkState(), Qt::Checked);
}

// The newest measurement, not yet kept, would give way to the first loaded file: it is kept.
void FileIOTest::loadingKeepsTheUnkeptMeasurement() {
    Window w;
    w.keptResults(1);
    QTemporaryDir folder;
    const QStringList paths = w.writeAllThenClear(folder.path());
    QCOMPARE(paths.size(), 1);
    emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 5.0));
    QVERIFY(!w.view()->workspace_view_presenter->spectrumKept());

    w.files_answer = paths;
    w.presenter()->loadSelectedSpectra();
    QVERIFY(w.taskEnded());
    QCOMPARE(w.workspace()->count(), 2);
    QCOMPARE(w.workspace()->getSpectrum(0)->data(), QVector<double>(PIXELS, 5.0));
    QCOMPARE(w.workspace()->getSpectrum(1)->spectrum_type(),
             std::optional<QString>(QStringLiteral("Loaded")));
}

void FileIOTest::aLoadedFileIsNeverDesignated_data() {
    QTest::addColumn<bool>("reference");
    QTest::newRow("background") << false;
    QTest::newRow("reference") << true;
}

// Even with a background or reference request pending, a loaded file is neither designated nor
// renamed: its list entry reads as its record's name.
void FileIOTest::aLoadedFileIsNeverDesignated() {
    QFETCH(bool, reference);

    Window w;
    w.keptResults(1);
    QTemporaryDir folder;
    Spectrum spectrum = *w.workspace()->getSpectrum(0);
    spectrum.setName(QStringLiteral("Lamp"));
    const auto outcome = SpectrumFile::write(spectrum, folder.path());
    QVERIFY2(outcome.done(), qPrintable(outcome.message()));

    w.files_answer = QStringList{outcome.path};
    w.presenter()->loadSelectedSpectra();
    // Pending while the file arrives (the load itself no longer stops anything here).
    (reference ? w.presenter()->set_as_reference : w.presenter()->set_as_background) = true;
    QVERIFY(w.taskEnded());
    (reference ? w.presenter()->set_as_reference : w.presenter()->set_as_background) = false;

    QCOMPARE(w.workspace()->count(), 2);
    QCOMPARE(w.workspace()->list_view_model->item(1)->text(), QStringLiteral("Lamp"));
    QCOMPARE(w.workspace()->getSpectrum(1)->name(), QStringLiteral("Lamp"));
    QCOMPARE(w.window.bg_selected_label->text(), QStringLiteral("Background selected: False"));
    QCOMPARE(w.window.ref_selected_label->text(), QStringLiteral("Reference selected: False"));
    QVERIFY(w.window.spectrometer->processor->background_data().isEmpty());
    QVERIFY(w.window.spectrometer->processor->reference_data().isEmpty());
}

void FileIOTest::aBadFileAmongGoodOnesIsReportedAndTheOthersLoad() {
    Window w;
    w.keptResults(1);
    QTemporaryDir folder;
    const auto good = SpectrumFile::write(*w.workspace()->getSpectrum(0), folder.path());
    QVERIFY(good.done());
    const QString bad = folder.filePath(QStringLiteral("notes.csv"));
    QFile file(bad);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("just some notes\n1,2\n");
    file.close();

    w.files_answer = QStringList{bad, good.path};
    ModalAnswerer answerer;
    w.presenter()->loadSelectedSpectra();
    QVERIFY(w.taskEnded());
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 1, WAIT_MS);
    QCOMPARE(answerer.titles[0], QStringLiteral("Loading Failed"));
    QVERIFY(answerer.texts[0].startsWith(QStringLiteral("1 of 2 files could not be loaded:")));
    QVERIFY(answerer.texts[0].contains(QStringLiteral("notes.csv")));
    QCOMPARE(w.workspace()->count(), 2);
    QCOMPARE(w.workspace()->lastSpectrum()->spectrum_type(),
             std::optional<QString>(QStringLiteral("Loaded")));
}

void FileIOTest::cancellingTheOpenDialogStartsNothing() {
    Window w;
    w.presenter()->load_dir = QStringLiteral("/somewhere/before");
    w.presenter()->loadSelectedSpectra();
    QCOMPARE(w.files_requests.size(), 1);
    QCOMPARE(w.files_requests[0][1], QStringLiteral("/somewhere/before"));
    QCOMPARE(w.presenter()->worker, nullptr);
    QCOMPARE(w.presenter()->load_dir, std::optional<QString>(QStringLiteral("/somewhere/before")));
}

void FileIOTest::aSecondTaskWhileOneRunsIsRefused() {
    // Declared before the window, whose pool waits for the task: a failed check still lets the
    // task end.
    std::atomic<bool> release{false};
    struct Release {
        std::atomic<bool>& flag;
        ~Release() { flag = true; }
    };
    Window w;
    const Release guard{release};
    QVERIFY(w.files().fileIORunner(
        [&release](const Worker::Emitter&, const Worker::Emitter&) {
            while (!release)
                QThread::msleep(1);
        },
        1));
    QVERIFY(w.window.stop_progress_button->isVisibleTo(&w.window));
    {
        ModalAnswerer answerer;
        QVERIFY(!w.files().fileIORunner([](const Worker::Emitter&, const Worker::Emitter&) {}, 1));
        QCOMPARE(answerer.titles, QStringList{QStringLiteral("Saving/Loading in Progress")});
        QCOMPARE(answerer.texts[0], QStringLiteral("Please wait for the current save/load process "
                                                   "to complete and try again."));
    }

    // The stop button asks first; Yes clears the flag the task reads.
    {
        ModalAnswerer yes(QMessageBox::Yes);
        w.presenter()->stopFileIOProgress();
        QCOMPARE(yes.titles, QStringList{QStringLiteral("Stop progress?")});
    }
    QVERIFY(!*w.presenter()->file_io_in_progress);
    release = true;
    QVERIFY(w.taskEnded());
    QVERIFY(!w.window.stop_progress_button->isVisibleTo(&w.window));
}

void FileIOTest::autosaveAsksForAFolderAndCancellingTurnsItOff() {
    Window w;
    w.window.toggle_autosave_action->setChecked(true);
    QCOMPARE(w.folder_requests.size(), 1);
    QCOMPARE(w.folder_requests[0][0], QStringLiteral("AutoSave Directory"));
    QVERIFY(!w.window.toggle_autosave_action->isChecked());
    QVERIFY(!w.presenter()->autosave);
    QCOMPARE(w.window.statusbar->currentMessage(), QStringLiteral("Autosave turned off"));

    // A remembered folder is used without asking.
    QTemporaryDir folder;
    w.presenter()->autosave_dir = folder.path();
    w.window.toggle_autosave_action->setChecked(true);
    QCOMPARE(w.folder_requests.size(), 1);
    QVERIFY(w.presenter()->autosave);
    QCOMPARE(w.window.statusbar->currentMessage(), QStringLiteral("Autosave turned on"));
}

void FileIOTest::autosaveWritesEachKeptSpectrumOnce() {
    Window w;
    QTemporaryDir folder;
    w.folder_answer = folder.path();
    w.window.toggle_autosave_action->setChecked(true);
    QVERIFY(w.presenter()->autosave);

    // A live spectrum is not written; keeping it writes it, once.
    emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 1.0));
    w.presenter()->autosaveSpectra();
    QVERIFY(w.autosavedFiles(folder.path()).isEmpty());
    w.view()->workspace_view_frame->keep_spectrum_action->trigger();
    w.presenter()->autosaveSpectra();
    QCOMPARE(w.autosavedFiles(folder.path()).size(), 1);

    // With every new spectrum kept, each result is written as it arrives.
    w.presenter()->keepSpectra(true);
    for (int i = 0; i < 3; ++i) {
        emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 2.0 + i));
        emit w.window.spectrometer->autosave_signal();
    }
    QCOMPARE(w.autosavedFiles(folder.path()).size(), 4);

    // Nothing while autosave is off.
    w.window.toggle_autosave_action->setChecked(false);
    emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 7.0));
    emit w.window.spectrometer->autosave_signal();
    QCOMPARE(w.autosavedFiles(folder.path()).size(), 4);
}

void FileIOTest::keepingAutosavesAtOnceAndOnlyOnce_data() {
    QTest::addColumn<bool>("reading");
    QTest::newRow("idle") << false;
    QTest::newRow("while a frame is being read") << true;
}

// Keep writes the spectrum at once, whatever the run is doing: pressed while a frame is being
// read, the next result becomes the newest entry before any later autosave could see the kept
// one. And it is written once: the frames that follow (an accumulation under way) do not write
// it again.
void FileIOTest::keepingAutosavesAtOnceAndOnlyOnce() {
    QFETCH(bool, reading);

    Window w;
    QTemporaryDir folder;
    w.folder_answer = folder.path();
    w.window.toggle_autosave_action->setChecked(true);
    QVERIFY(w.presenter()->autosave);
    Spectrometer* spectrometer = w.window.spectrometer;

    emit spectrometer->update_ws_signal(QVector<double>(PIXELS, 1.0));
    spectrometer->is_running = reading;
    w.view()->workspace_view_frame->keep_spectrum_action->trigger();
    const QStringList written = w.autosavedFiles(folder.path());
    QCOMPARE(written.size(), 1);
    QVERIFY2(written.first().startsWith(QStringLiteral("Spectrum 1 -- ")),
             qPrintable(written.first()));

    // Gone from the folder: a second write of the same spectrum would bring it back.
    QVERIFY(QFile::remove(QDir(folder.path()).filePath(written.first())));
    for (int frame = 0; frame < 3; ++frame)
        emit spectrometer->autosave_signal();
    spectrometer->is_running = false;
    // The next result arrives, live, and its frame ends with an autosave.
    emit spectrometer->update_ws_signal(QVector<double>(PIXELS, 2.0));
    emit spectrometer->autosave_signal();
    QCOMPARE(w.autosavedFiles(folder.path()), QStringList());
    QCOMPARE(w.workspace()->count(), 2);
}

void FileIOTest::autosaveIntoAVanishedFolderTurnsAutosaveOff() {
    Window w;
    auto folder = std::make_unique<QTemporaryDir>();
    w.folder_answer = folder->path();
    w.window.toggle_autosave_action->setChecked(true);
    folder.reset();
    w.presenter()->keepSpectra(true);
    ModalAnswerer answerer;
    emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 1.0));
    emit w.window.spectrometer->autosave_signal();
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 1, WAIT_MS);
    QCOMPARE(answerer.titles[0], QStringLiteral("FileNotFoundError"));
    QCOMPARE(answerer.texts[0], QStringLiteral("Cannot find autosave directory, please set a new "
                                               "directory. Turning Autosave off."));
    QVERIFY(!w.presenter()->autosave);
    QVERIFY(!w.presenter()->autosave_dir);
    QVERIFY(!w.window.toggle_autosave_action->isChecked());
    QCOMPARE(w.window.statusbar->currentMessage(), QStringLiteral("Autosave turned off"));
}

void FileIOTest::aFailedAutosaveTurnsItOffWithOneMessage_data() {
    QTest::addColumn<bool>("full");
    QTest::newRow("disk full") << true;
    QTest::newRow("permission denied") << false;
}

// Several kept spectra are queued when the first write fails: one message, naming how many were
// not written, autosave off, the run stopped; the spectra stay in the list.
void FileIOTest::aFailedAutosaveTurnsItOffWithOneMessage() {
    QFETCH(bool, full);

    // The writer waits for the test, so that all three are queued before the first write.
    // Declared before the window, whose autosave thread reads it until the window is gone.
    std::atomic<bool> open{false};
    struct Open {
        std::atomic<bool>& flag;
        ~Open() { flag = true; }
    };
    Window w;
    const Open guard{open};
    QTemporaryDir folder;
    w.folder_answer = folder.path();
    w.window.toggle_autosave_action->setChecked(true);
    QVERIFY(w.presenter()->autosave);
    w.files().autosave_queue.setWriter(
        [&open, full](const Spectrum& spectrum, const QString& folder_path) {
            QElapsedTimer clock;
            clock.start();
            while (!open && clock.elapsed() < WAIT_MS)
                QThread::msleep(1);
            if (!full)
                return SpectrumFile::write(spectrum, folder_path);
            SpectrumFile::WriteOutcome outcome;
            outcome.error = SpectrumFile::ErrorKind::Other;
            outcome.path = SpectrumFile::filePath(spectrum, folder_path);
            outcome.reason = QStringLiteral("No space left on device");
            return outcome;
        });
    if (!full)
        QVERIFY(QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::ExeOwner |
                                                         QFile::ReadOther | QFile::ExeOther));
    w.presenter()->keepSpectra(true);
    for (int i = 0; i < 3; ++i) {
        emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, i + 1.0));
        emit w.window.spectrometer->autosave_signal();
    }
    QCOMPARE(w.files().autosave_queue.pending(), 3);
    ModalAnswerer answerer;
    {
        const UnprivilegedScope unprivileged;
        if (!unprivileged.ok())
            QSKIP("running as root, which ignores file permissions, and unable to give up "
                  "root's rights here");
        open = true;
        QVERIFY(w.files().waitForAutosave(WAIT_MS));
    }
    QTRY_COMPARE_WITH_TIMEOUT(answerer.titles.size(), 1, WAIT_MS);
    const QString first = SpectrumFile::filePath(*w.workspace()->getSpectrum(0), folder.path());
    const QString not_written = QStringLiteral("\n\n3 kept spectra were not autosaved; they are "
                                               "still in the list and can be saved with Save "
                                               "Spectra.");
    if (full) {
        QCOMPARE(answerer.titles[0], QStringLiteral("Autosave Error"));
        QCOMPARE(answerer.texts[0],
                 QStringLiteral("%1: No space left on device. Turning Autosave off.").arg(first) +
                     not_written);
    } else {
        QCOMPARE(answerer.titles[0], QStringLiteral("PermissionError"));
        QCOMPARE(answerer.texts[0],
                 QStringLiteral("Permission denied: cannot save in %1. Please set a new autosave "
                                "directory. Turning Autosave off.")
                         .arg(folder.path()) +
                     not_written);
    }
    QVERIFY(!w.presenter()->autosave);
    QVERIFY(!w.window.toggle_autosave_action->isChecked());
    QCOMPARE(w.workspace()->count(), 3);
    QVERIFY(csvFiles(folder.path()).isEmpty());
    // Further results write nothing and say nothing.
    emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, 9.0));
    emit w.window.spectrometer->autosave_signal();
    QCOMPARE(w.files().autosave_queue.pending(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(answerer.titles.size(), 1);
    QVERIFY(QFile::setPermissions(folder.path(),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Spectra kept just before the window closes are still being written: closing waits for them
// (with a progress dialog), so every one is on disk when the window is gone.
void FileIOTest::closingWritesTheQueuedAutosavesFirst() {
    // A slow disk: each write waits until the close has begun.
    std::atomic<bool> closing{false};
    Window w;
    QTemporaryDir folder;
    w.folder_answer = folder.path();
    w.window.toggle_autosave_action->setChecked(true);
    w.files().autosave_queue.setWriter([&closing](const Spectrum& spectrum, const QString& path) {
        QElapsedTimer clock;
        clock.start();
        while (!closing && clock.elapsed() < WAIT_MS)
            QThread::msleep(1);
        QThread::msleep(20);
        return SpectrumFile::write(spectrum, path);
    });
    w.presenter()->keepSpectra(true);
    for (int i = 0; i < 5; ++i) {
        emit w.window.spectrometer->update_ws_signal(QVector<double>(PIXELS, i + 1.0));
        emit w.window.spectrometer->autosave_signal();
    }
    QString shown;
    QTimer::singleShot(0, [&] {
        closing = true;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget))
                shown = dialog->labelText();
        }
    });
    w.window.close();
    QCOMPARE(csvFiles(folder.path()).size(), 5);
    QCOMPARE(shown, QStringLiteral("Writing the autosaved spectra..."));
}

// The window closes while a save is in hand: the file being written is finished, whole, the rest
// are skipped, and the window's pool is free at once.
void FileIOTest::closingDuringASaveStopsAfterTheFileInHand() {
    std::atomic<int> calls{0};
    Window w;
    w.keptResults(6);
    QTemporaryDir folder;
    w.folder_answer = folder.path();
    const auto flag = w.presenter()->file_io_in_progress;
    w.files().write_file = [&calls, flag](const Spectrum& spectrum, const QString& path) {
        // The second file is in hand when the user closes the window.
        if (++calls == 2) {
            QElapsedTimer clock;
            clock.start();
            while (*flag && clock.elapsed() < WAIT_MS)
                QThread::msleep(1);
        }
        return SpectrumFile::write(spectrum, path);
    };
    w.presenter()->saveSelectedSpectra();
    QTRY_COMPARE_WITH_TIMEOUT(calls.load(), 2, WAIT_MS);

    // Quitting, then quitting without the spectra that the stopped save leaves unwritten.
    ModalAnswerer yes(QStringList{QStringLiteral("Yes"), QStringLiteral("Quit without saving")});
    w.window.close();
    QCOMPARE(yes.titles, (QStringList{QStringLiteral("Quit"), QStringLiteral("Quit")}));
    QCOMPARE(yes.texts[0], QStringLiteral("Spectra are still being saved or loaded: the file in "
                                          "hand is finished and the rest are skipped. Are you "
                                          "sure you want to quit?"));
    QVERIFY2(yes.texts[1].contains(QStringLiteral("not saved: ")), qPrintable(yes.texts[1]));
    QVERIFY(w.window.threadpool()->waitForDone(WAIT_MS));
    QCOMPARE(calls.load(), 2);
    const QStringList written = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
    QCOMPARE(written.size(), 2);
    for (const QString& name : written) {
        const auto read = SpectrumFile::read(folder.filePath(name));
        QVERIFY2(read.ok(), qPrintable(read.message));
    }
}

// The filter the Open dialog gets, in a real (Qt's own) file dialog: the spectrum files are listed,
// other files are not.
void FileIOTest::theOpenDialogsFilterListsTheSpectrumFiles() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const char* name : {"Spectrum 1.csv", "notes.txt"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("x\n");
    }
    QFileDialog dialog(nullptr, QStringLiteral("Load Spectra"), folder.path(),
                       FileIOController::SPECTRUM_FILES);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    QVERIFY(model);
    const QModelIndex root = model->index(folder.path());
    QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(root), 1, 5000);
    QCOMPARE(model->index(0, 0, root).data().toString(), QStringLiteral("Spectrum 1.csv"));
    dialog.close();
}

QTEST_MAIN(FileIOTest)
#include "FileIOTest.moc"
