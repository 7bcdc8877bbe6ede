#pragma once

#include "data/AutosaveQueue.h"
#include "data/BoundedFileRead.h"
#include "data/SavedSpectra.h"
#include "data/SpectrumFile.h"
#include "device/Worker.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class MainWindow;
class MainWindowPresenter;
class Spectrum;
class SpectrumLoadQueue;
class QWidget;

// What one save or load task did, handed from the pool thread to the user-interface thread.
struct FileIOReport {
    // "Saving" or "Loading".
    QString action;
    // The folder saved into (empty for a load).
    QString folder;
    // Items handed to the task, items written or loaded (a file that was already there counts
    // as saved), items skipped because the user stopped the task or the window closed.
    int total = 0;
    int done = 0;
    int skipped = 0;
    // Of `done`: files that were already in the folder holding exactly that spectrum, so nothing
    // was written for them.
    int unchanged = 0;
    // One line per failed file: "<file>: <reason>".
    QStringList failures;
    // The operating system's description of the first refused access ("Permission denied"),
    // empty when nothing was refused.
    QString permission_error;
    // Of a save, the positions (in the list handed to the task) of the spectra now whole on disk.
    QVector<int> written;
};
Q_DECLARE_METATYPE(FileIOReport)

// Saving the checked spectra into a folder, loading spectrum files into the workspace, and
// autosave. Saving and loading run as one task at a time on the main window's pool, with the
// status bar's progress bar and stop button; autosave queues each kept spectrum for its own
// writing thread (AutosaveQueue), in order, so that a run never waits for the disk. The
// main presenter forwards its operations of the same names here and holds the folders and flags
// (save_dir, load_dir, autosave_dir, autosave, file_io_in_progress).
//
// Every failed file is reported, by name and reason, in one summary box per task; the task goes
// on with the remaining files and a failed file never counts as saved.
class FileIOController {
public:
    // The folder and file choosers; tests replace them. A chooser that is cancelled gives no
    // value (an empty list).
    using FolderChooser = std::function<std::optional<QString>(
        QWidget* parent, const QString& title, const QString& start)>;
    using FilesChooser = std::function<QStringList(QWidget* parent, const QString& title,
                                                   const QString& start, const QString& filter)>;

    FileIOController(MainWindowPresenter& presenter, MainWindow* main_window);

    void saveSelectedSpectra();
    void loadSelectedSpectra();
    // Task bodies, run on a pool thread. They read `in_progress` before each item and skip the
    // remaining items once it is cleared.
    static void saveSpectra(const QList<Spectrum>& spectra, const QString& directory,
                            const std::atomic<bool>& in_progress,
                            const Worker::Emitter& progress_signal,
                            const Worker::Emitter& result_signal,
                            const AutosaveQueue::Writer& write = &SpectrumFile::write);
    // Reads each file within BoundedFileRead's bound (a file that hangs is given up, a Stop ends
    // the wait at once) and hands it to `queue`, nudging the interface thread through
    // `progress_signal` when the queue was empty.
    static void loadSpectra(const QStringList& spectra_files, const std::atomic<bool>& in_progress,
                            SpectrumLoadQueue& queue, const Worker::Emitter& progress_signal,
                            const Worker::Emitter& result_signal,
                            const BoundedFileRead::Source& read = {});
    // Starts a task over `count` items unless one runs already; false when one does.
    bool fileIORunner(const Worker::Function& func, int count,
                      const QString& action = QStringLiteral("Saving"));
    void updateProgressbar(const QVariant& data);
    void fileIOResult(const QVariant& result);
    void fileIOComplete();
    void stopFileIOProgress();
    void toggleAutosave(bool checked);
    void setAutosaveDirectory();
    // Writes the newest spectrum into the autosave folder when autosave is on and it is kept.
    void autosaveSpectra();
    // Writes `spectrum` into the autosave folder when autosave is on, once: a spectrum already
    // autosaved is not written again (Keep pressed during a frame read and the frames of an
    // accumulation after it all lead here).
    void autosaveSpectrum(const std::shared_ptr<Spectrum>& spectrum);
    // Waits up to `msecs` until every spectrum queued for autosave is written (or the queue has
    // halted on a failure); true when nothing is left.
    bool waitForAutosave(int msecs) const { return autosave_queue.waitForIdle(msecs); }

    // --- quitting -----------------------------------------------------------------------------
    // The kept spectra that no file holds and no autosave is writing: every workspace entry but
    // the newest one while it is not kept, and but those read from files.
    std::vector<std::shared_ptr<const Spectrum>> unsavedSpectra() const;
    // Before the window closes: asks about the unsaved kept spectra ("3 spectra are not saved":
    // Save…, Quit without saving, Cancel). Save… writes them into a chosen folder and asks again
    // about any that could not be written. False when the user keeps the window open.
    bool confirmUnsaved();
    // The window is closing (the run has stopped): a save or load stops after the file in hand,
    // and the spectra already queued for autosave are written first, with a progress dialog when
    // that takes a moment, for at most CLOSE_WAIT_MS ("Stop Waiting" ends the wait early). Kept
    // spectra still unwritten then, or whose autosave failed, are named, and the user waits
    // longer, saves them elsewhere, quits without them (they are named in the log and in the
    // UnsavedSpectraLog) or keeps the window open (false).
    bool closing();
    static constexpr int CLOSE_WAIT_MS = 30000;
    // A question names this many spectra; the rest are counted.
    static constexpr int LISTED_SPECTRA = 10;

    // The system's choose-a-folder dialog; a chosen folder that does not exist is created.
    static std::optional<QString> get_folder(QWidget* parent, const QString& title,
                                             const QString& start);

    FolderChooser choose_folder;
    FilesChooser choose_files;
    // Reads one file of a load: the regular reading unless a test puts in its own (one that
    // never returns, as on a network share that stopped answering).
    BoundedFileRead::Source read_source;
    // The file dialog's filter for spectrum files.
    static inline const QString SPECTRUM_FILES = QStringLiteral("CSV (*.csv)");
    // Writes one file of a save task: SpectrumFile::write unless a test puts in its own.
    AutosaveQueue::Writer write_file;
    // Autosave's writing thread; a test may give it its own writer.
    AutosaveQueue autosave_queue;
    // The spectra written by Save Spectra (or saved while quitting).
    SavedSpectra saved;

private:
    // Turns autosave off after a failure: forgets the folder, unchecks "Toggle Autosave" (which
    // says "Autosave turned off") and stops the run, whose further spectra would not be written.
    void abandonAutosave(const QString& title, const QString& message);
    // The autosave queue has halted on a failed write: turn autosave off with one message.
    void autosaveFailed();
    QString startFolder(const std::optional<QString>& folder) const;
    // Adds every loaded file waiting in the load's queue to the list, in order, and moves the
    // progress bar by the files handled.
    void takeLoadedFiles();

    MainWindowPresenter& presenter;
    MainWindow* const main_window;
    // The keep-all-new-spectra setting noted when a load started, restored when it ends.
    std::optional<bool> keep_before_load;
    // The autosave queue halted on `failure`: its spectra count as unwritten, and autosave is
    // off (without a message: the caller says what happened).
    void takeBackFailure(const AutosaveQueue::Failure& failure);
    // Waits, with the progress dialog when it takes a moment, until the autosave queue is idle,
    // CLOSE_WAIT_MS have passed or the user stops waiting.
    void waitForAutosaveOnClose();
    // The part of closing() that waits for the autosaves and asks about those left.
    bool settleAutosaves();
    // Writes the spectra into `folder`, noting those written as saved; one "<file>: <reason>"
    // line per failure.
    QStringList saveInto(const std::vector<std::shared_ptr<const Spectrum>>& spectra,
                         const QString& folder);
    // Asks for a folder and saves the spectra there; the ones not written, or all of them when
    // no folder was chosen, are returned with why.
    std::vector<std::shared_ptr<const Spectrum>>
    saveElsewhere(const std::vector<std::shared_ptr<const Spectrum>>& spectra, QString& why);

    // The spectra autosaved or queued for autosave, by identity; a failed autosave is taken back.
    SavedSpectra autosaved;
    // closing() is under way.
    bool closing_ = false;
    // The spectra handed to the running save task, in its order.
    std::vector<std::weak_ptr<const Spectrum>> saving_;
    // The running load's files on their way from its thread; none while no load runs.
    std::shared_ptr<SpectrumLoadQueue> load_queue;
    // The Stop question is on the screen: nothing is added meanwhile, so the load waits.
    bool stop_asked = false;
};
