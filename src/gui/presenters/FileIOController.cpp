/*
 * Runs the saving and loading of spectra as a thread-pool Worker, autosaves kept spectra through
 * an AutosaveQueue, and resolves unwritten spectra when the window closes. A save or load copies
 * its inputs, sets the presenter's shared file_io_in_progress flag and hands a lambda to
 * fileIORunner. fileIORunner allows one worker at a time and routes its progress, result, finished
 * and error signals back onto the presenter's thread. Loaded records travel through a
 * SpectrumLoadQueue that takeLoadedFiles drains into the workspace, and written originals are
 * noted in saved. Clearing the shared flag is how Stop and closing end a task between files.
 */
#include "presenters/FileIOController.h"

#include "data/Spectrum.h"
#include "data/SpectrumFileRecord.h"
#include "data/SpectrumLoadQueue.h"
#include "data/UnsavedSpectraLog.h"
#include "device/WorkerSignals.h"
#include "models/Workspace.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "presenters/WorkspacePresenter.h"
#include "shell/MainWindow.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/Confirm.h"
#include "widgets/NotifyUser.h"
#include "widgets/QuitQuestion.h"
#include "widgets/RunnerProgress.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalBlocker>
#include <QThread>
#include <QThreadPool>

#include <algorithm>

namespace {

// A summary lists this many failed files; the rest are counted (every one is in the log).
constexpr int LISTED_FAILURES = 10;

// Used both in the summary box and in the status bar line.
QString skippedText(const FileIOReport& report) {
    return QStringLiteral("%1 skipped: the task was stopped").arg(report.skipped);
}

// Builds the failure box text. Example: a load of 3 files with 2 failures gives "2 of 3 files
// could not be loaded:" followed by both messages.
QString summaryText(const FileIOReport& report) {
    QStringList lines;
    // The first permission reason leads, followed by a blank line before the count.
    if (!report.permission_error.isEmpty())
        lines
            << QStringLiteral("%1: cannot use file file or directory").arg(report.permission_error)
            << QString();
    const bool saving = report.action == QLatin1String("Saving");
    lines << QStringLiteral("%1 of %2 %3 could not be %4:")
                 .arg(report.failures.size())
                 .arg(report.total)
                 .arg(report.total == 1 ? QStringLiteral("file") : QStringLiteral("files"))
                 .arg(saving ? QStringLiteral("saved") : QStringLiteral("loaded"));
    // At most LISTED_FAILURES messages are listed. Example: 13 failures list 10 and end with "...
    // and 3 more (see the log)".
    for (int i = 0; i < report.failures.size() && i < LISTED_FAILURES; ++i)
        lines << report.failures[i];
    if (report.failures.size() > LISTED_FAILURES)
        lines << QStringLiteral("... and %1 more (see the log)")
                     .arg(report.failures.size() - LISTED_FAILURES);
    if (report.skipped > 0)
        lines << QString() << skippedText(report);
    return lines.join(QLatin1Char('\n'));
}

// The status bar's account of a finished task: how many items are on disk or in the list, and
// what was skipped or failed and why. A file counts as saved only when it is whole on disk.
QString statusText(const FileIOReport& report) {
    const bool saving = report.action == QLatin1String("Saving");
    // Example: a save of 5 spectra where 2 files already existed gives "Saved 5 of 5 spectra in
    // <folder> (2 already there, unchanged)". Unchanged files are also counted in done.
    QString text =
        saving
            ? QStringLiteral("Saved %1 of %2 %3 in %4")
                  .arg(report.done)
                  .arg(report.total)
                  .arg(report.total == 1 ? QStringLiteral("spectrum") : QStringLiteral("spectra"))
                  .arg(QDir::toNativeSeparators(report.folder))
            : QStringLiteral("Loaded %1 of %2 %3")
                  .arg(report.done)
                  .arg(report.total)
                  .arg(report.total == 1 ? QStringLiteral("file") : QStringLiteral("files"));
    if (report.unchanged > 0)
        text += QStringLiteral(" (%1 already there, unchanged)").arg(report.unchanged);
    if (!report.failures.isEmpty())
        text += QStringLiteral("; %1 failed").arg(report.failures.size());
    if (report.skipped > 0)
        text += QStringLiteral("; ") + skippedText(report);
    return text;
}

} // namespace

// The folder dialog, the file dialog and the writer are stored as callable members with these
// defaults; every use below calls through the members.
FileIOController::FileIOController(MainWindowPresenter& owner, MainWindow* window)
    : choose_folder(&FileIOController::get_folder)
    , choose_files(
          [](QWidget* parent, const QString& title, const QString& start, const QString& filter) {
              return QFileDialog::getOpenFileNames(parent, title, start, filter);
          })
    , write_file(&SpectrumFile::write)
    , presenter(owner)
    , main_window(window) {
    // Registered so both types can be carried in QVariant and through signals that cross from the
    // worker thread.
    qRegisterMetaType<FileIOReport>();
    qRegisterMetaType<SpectrumFileRecord>();
    // Emitted on the queue's thread, handled on this one.
    QObject::connect(&autosave_queue, &AutosaveQueue::failed, &presenter,
                     [this] { autosaveFailed(); });
}

// With no folder remembered, the presenter's default_dir is used.
QString FileIOController::startFolder(const std::optional<QString>& folder) const {
    return folder ? *folder : presenter.default_dir;
}

std::optional<QString> FileIOController::get_folder(QWidget* parent, const QString& title,
                                                    const QString& start) {
    // An empty result means the dialog was cancelled.
    const QString folder = QFileDialog::getExistingDirectory(parent, title, start);
    if (folder.isEmpty())
        return std::nullopt;
    // A chosen path that is not on disk yet is created with QDir::mkdir, which makes one level
    // only.
    if (!QFileInfo::exists(folder))
        QDir().mkdir(folder);
    return folder;
}

// --- saving
// ---------------------------------------------------------------------------------------

void FileIOController::saveSelectedSpectra() {
    // Acquisition stops first, even when the user then cancels or nothing is checked.
    presenter.stopDataStream();
    const QList<std::shared_ptr<Spectrum>> checked =
        main_window->workspace_view()->workspace_model->getCheckedSpectra();
    const QString start = startFolder(presenter.save_dir);
    if (checked.isEmpty()) {
        presenter.updateStatusBar(QStringLiteral("Please select at least one spectrum."));
        return;
    }
    const std::optional<QString> folder =
        choose_folder(main_window, QStringLiteral("Save Spectra"), start);
    if (!folder)
        return;
    // The folder is remembered as soon as it is chosen, before the task runs and whether or not it
    // succeeds.
    presenter.save_dir = *folder;

    // The task gets copies: the user may rename or recolour the originals meanwhile. A copy
    // shares the arrays, which never change.
    QList<Spectrum> snapshots;
    snapshots.reserve(checked.size());
    // These weak pointers follow the same order as the snapshots. fileIOResult maps report.written
    // indices back to originals that still exist, and a deleted original is simply skipped.
    std::vector<std::weak_ptr<const Spectrum>> originals;
    for (const auto& spectrum : checked) {
        snapshots.append(*spectrum);
        originals.push_back(spectrum);
    }
    // The flag handle is captured by value, so the task reads the very flag that Stop and closing
    // clear.
    const auto flag = presenter.file_io_in_progress;
    const QString directory = *folder;
    const AutosaveQueue::Writer write = write_file;
    // saving_ is replaced only when the runner accepts the task; a refused save leaves the earlier
    // list in place.
    if (fileIORunner(
            [snapshots, directory, flag, write](const Worker::Emitter& result_signal,
                                                const Worker::Emitter& progress_signal) {
                saveSpectra(snapshots, directory, *flag, progress_signal, result_signal, write);
            },
            snapshots.size()))
        saving_ = std::move(originals);
}

// Runs on the worker thread. Once the flag is cleared, each remaining spectrum is counted as
// skipped rather than ending the loop, so done, failures and skipped always add up to total.
// Progress is signalled per written or failed spectrum only.
void FileIOController::saveSpectra(const QList<Spectrum>& spectra, const QString& directory,
                                   const std::atomic<bool>& in_progress,
                                   const Worker::Emitter& progress_signal,
                                   const Worker::Emitter& result_signal,
                                   const AutosaveQueue::Writer& write) {
    FileIOReport report;
    report.action = QStringLiteral("Saving");
    report.folder = directory;
    report.total = spectra.size();
    for (int i = 0; i < spectra.size(); ++i) {
        if (!in_progress) {
            ++report.skipped;
            continue;
        }
        const SpectrumFile::WriteOutcome outcome = write(spectra[i], directory);
        if (outcome.done()) {
            ++report.done;
            report.written << i;
            // An existing identical file counts as done and also as unchanged.
            if (outcome.status == SpectrumFile::WriteOutcome::Status::AlreadyExists)
                ++report.unchanged;
        } else {
            report.failures << outcome.message();
            // Only the first permission reason is kept for the box's first line.
            if (outcome.error == SpectrumFile::ErrorKind::PermissionDenied &&
                report.permission_error.isEmpty())
                report.permission_error = outcome.reason;
        }
        progress_signal(QVariant());
    }
    result_signal(QVariant::fromValue(report));
}

// --- loading
// --------------------------------------------------------------------------------------

void FileIOController::loadSelectedSpectra() {
    presenter.stopDataStream();
    // The keep setting is read before the dialog and restored in fileIOComplete after the load.
    const bool keep = main_window->workspace_view()->keep_new_spectra;
    const QStringList files = choose_files(main_window, QStringLiteral("Load Spectra"),
                                           startFolder(presenter.load_dir), SPECTRUM_FILES);
    if (files.isEmpty())
        return;
    // The newest measurement would give way to the first file: it is kept instead, never lost.
    WorkspaceView* view = main_window->workspace_view();
    // If the newest entry is not yet kept, it is kept before any file arrives.
    if (view->workspace_model->count() > 0 && !view->workspace_view_presenter->spectrumKept())
        view->workspace_view_presenter->keepSelectedSpectrum();
    // The load folder is taken from the first chosen file and set even if the runner then refuses
    // the task.
    presenter.load_dir = QFileInfo(files.first()).absolutePath();
    const auto flag = presenter.file_io_in_progress;
    // The same queue object is filled by the worker and drained here.
    const auto queue = std::make_shared<SpectrumLoadQueue>();
    const BoundedFileRead::Source read = read_source;
    const bool started = fileIORunner(
        [files, flag, queue, read](const Worker::Emitter& result_signal,
                                   const Worker::Emitter& progress_signal) {
            loadSpectra(files, *flag, *queue, progress_signal, result_signal, read);
        },
        files.size(), QStringLiteral("Loading"));
    // Loading state, the queue and the saved keep setting are set only when a task actually
    // started.
    if (started) {
        keep_before_load = keep;
        load_queue = queue;
        main_window->plot_view()->presenter->setLoading(true);
    }
}

// Runs on the worker thread. A failed file still puts an empty entry into the queue, so the
// progress bar advances once per file read, failures included.
void FileIOController::loadSpectra(const QStringList& spectra_files,
                                   const std::atomic<bool>& in_progress, SpectrumLoadQueue& queue,
                                   const Worker::Emitter& progress_signal,
                                   const Worker::Emitter& result_signal,
                                   const BoundedFileRead::Source& read) {
    FileIOReport report;
    report.action = QStringLiteral("Loading");
    report.total = spectra_files.size();
    // The bound hands the flag to the reader, so a long read can end early; the else-if below then
    // counts that file as skipped.
    BoundedFileRead::Bound bound;
    bound.go_on = &in_progress;
    bound.source = read;
    for (const QString& path : spectra_files) {
        if (!in_progress) {
            ++report.skipped;
            continue;
        }
        SpectrumFile::ReadResult file = SpectrumFile::read(path, bound);
        std::optional<SpectrumFileRecord> entry;
        if (file.ok()) {
            ++report.done;
            entry = std::move(file.record);
        } else if (!in_progress) {
            // Stopped while the file was in hand: it is skipped, not failed.
            ++report.skipped;
            continue;
        } else {
            report.failures << file.message;
            if (file.error == SpectrumFile::ErrorKind::PermissionDenied &&
                report.permission_error.isEmpty())
                report.permission_error = file.osError.isEmpty() ? file.reason : file.osError;
        }
        // Progress is signalled only when put accepts the entry; the flag goes with it.
        if (queue.put(std::move(entry), in_progress))
            progress_signal(QVariant());
    }
    result_signal(QVariant::fromValue(report));
}

// --- the task
// -------------------------------------------------------------------------------------

bool FileIOController::fileIORunner(const Worker::Function& func, int count,
                                    const QString& action) {
    // Only one file task runs at a time; a second request shows a notice and returns false.
    if (presenter.worker) {
        NotifyUser(main_window, QStringLiteral("Saving/Loading in Progress"),
                   QStringLiteral("Please wait for the current save/load process to complete "
                                  "and try again."))
            .show();
        return false;
    }
    *presenter.file_io_in_progress = true;
    auto* worker = new Worker(func);
    presenter.worker = worker;
    WorkerSignals* task_signals = worker->worker_signals();
    // The presenter is the connection context, so every handler below runs on the presenter's
    // thread.
    QObject::connect(task_signals, &WorkerSignals::finished, &presenter,
                     [this] { fileIOComplete(); });
    QObject::connect(task_signals, &WorkerSignals::result, &presenter,
                     [this](const QVariant& result) { fileIOResult(result); });
    QObject::connect(task_signals, &WorkerSignals::progress, &presenter,
                     [this](const QVariant& data) { updateProgressbar(data); });
    QObject::connect(task_signals, &WorkerSignals::error, &presenter,
                     [this](const ErrorRecord& record) { presenter.showErrorDialog(record); });

    main_window->stop_progress_button->show();
    main_window->progressbar->setValue(0);
    main_window->progressbar->setMaximum(count);
    main_window->progressbar->setFormat(action + QStringLiteral("..."));
    presenter.threadpool->start(worker);
    main_window->progressbar->show();
    return true;
}

// During a load, a progress signal means entries are waiting in the queue. They are drained unless
// the Stop question is open, and the bar is advanced inside takeLoadedFiles. For a save, each
// signal moves the bar one step.
void FileIOController::updateProgressbar(const QVariant& data) {
    static_cast<void>(data);
    if (load_queue) {
        if (!stop_asked)
            takeLoadedFiles();
        return;
    }
    main_window->progressbar->setValue(main_window->progressbar->value() + 1);
}

void FileIOController::takeLoadedFiles() {
    if (!load_queue)
        return;
    // takeAll empties the queue in one go, so one signal may bring several files.
    const std::vector<std::optional<SpectrumFileRecord>> batch = load_queue->takeAll();
    if (batch.empty())
        return;
    WorkspacePresenter* workspace = main_window->workspace_view()->workspace_view_presenter;
    bool kept = false;
    for (const std::optional<SpectrumFileRecord>& record : batch) {
        if (!record)
            continue;
        // keepSpectra(true) is called once per batch, and only when the batch holds at least one
        // real record.
        if (!kept) {
            presenter.keepSpectra(true);
            kept = true;
        }
        workspace->updateWorkspace(*record);
    }
    // The bar moves by the whole batch. Example: 3 entries with one failure add 2 spectra and move
    // the bar by 3.
    main_window->progressbar->setValue(main_window->progressbar->value() + int(batch.size()));
}

void FileIOController::fileIOResult(const QVariant& result) {
    // Results of any other type are ignored.
    if (result.userType() != qMetaTypeId<FileIOReport>())
        return;
    const auto report = result.value<FileIOReport>();
    if (report.action == QLatin1String("Saving"))
        for (const int i : report.written)
            if (i >= 0 && std::size_t(i) < saving_.size())
                if (const std::shared_ptr<const Spectrum> spectrum = saving_[std::size_t(i)].lock())
                    saved.note(spectrum);
    presenter.updateStatusBar(statusText(report));
    if (report.failures.isEmpty())
        return;
    for (const QString& failure : report.failures)
        qCCritical(lcMainWindowPresenter).noquote()
            << QStringLiteral("%1 failed: %2").arg(report.action, failure);
    // A permission problem decides the title first; otherwise the title follows the action.
    const QString title =
        !report.permission_error.isEmpty()
            ? QStringLiteral("PermissionError")
            : (report.action == QLatin1String("Saving") ? QStringLiteral("Saving Failed")
                                                        : QStringLiteral("Loading Failed"));
    NotifyUser(main_window, title, summaryText(report)).show();
}

// The queue is drained before it is dropped, so files read just before the end are still added.
void FileIOController::fileIOComplete() {
    // What the load read before it ended is added, also when its Stop question is still open.
    takeLoadedFiles();
    if (load_queue) {
        load_queue.reset();
        main_window->plot_view()->presenter->setLoading(false);
    }
    main_window->stop_progress_button->hide();
    main_window->progressbar->hide();
    main_window->progressbar->setValue(0);
    *presenter.file_io_in_progress = false;
    presenter.worker = nullptr;
    if (keep_before_load) {
        // Only the setting goes back: turning keep-all off here must not uncheck the last file.
        main_window->workspace_view()->keep_new_spectra = *keep_before_load;
        keep_before_load.reset();
    }
}

// stop_asked blocks the draining in updateProgressbar while the modal question is open. If the
// user answers No, the task goes on and what arrived meanwhile is added at the end.
void FileIOController::stopFileIOProgress() {
    // While the question is open nothing is added, and a load stops within a few files: a Yes
    // stops it there, not a thousand files later.
    stop_asked = true;
    const bool stop =
        Confirm(main_window, QStringLiteral("Stop Progress")).show() == QMessageBox::Yes;
    stop_asked = false;
    // The flag is only cleared while a worker exists, so a Yes after the task ended changes
    // nothing.
    if (stop && presenter.worker)
        *presenter.file_io_in_progress = false;
    takeLoadedFiles();
}

// --- autosave
// -------------------------------------------------------------------------------------

void FileIOController::toggleAutosave(bool checked) {
    // A run goes on: from now on its kept spectra are written, or no longer.
    presenter.autosave = checked;
    // The queue is resumed in case an earlier failure halted it; with no folder yet, the user is
    // asked for one.
    if (checked) {
        autosave_queue.resume();
        if (!presenter.autosave_dir)
            setAutosaveDirectory();
        // Both values are checked again because setAutosaveDirectory may have unchecked the action
        // or left no folder.
        if (presenter.autosave_dir && presenter.autosave)
            presenter.updateStatusBar(QStringLiteral("Autosave turned on"), false);
    } else {
        presenter.updateStatusBar(QStringLiteral("Autosave turned off"), false);
    }
}

void FileIOController::setAutosaveDirectory() {
    // A cancelled dialog unchecks the autosave action and keeps the previous folder.
    const std::optional<QString> folder = choose_folder(
        main_window, QStringLiteral("AutoSave Directory"), startFolder(presenter.autosave_dir));
    if (folder)
        presenter.autosave_dir = *folder;
    else
        main_window->toggle_autosave_action->setChecked(false);
}

// Only the newest spectrum is autosaved, and only once it is kept.
void FileIOController::autosaveSpectra() {
    if (!presenter.autosave || !presenter.autosave_dir)
        return;
    WorkspaceView* view = main_window->workspace_view();
    const std::shared_ptr<Spectrum> last = view->workspace_model->lastSpectrum();
    if (last && view->workspace_view_presenter->spectrumKept())
        autosaveSpectrum(last);
}

void FileIOController::autosaveSpectrum(const std::shared_ptr<Spectrum>& spectrum) {
    if (!spectrum || !presenter.autosave || !presenter.autosave_dir)
        return;
    // A spectrum already handed to the queue is not queued twice.
    if (autosaved.contains(spectrum))
        return;
    // Refused only while the queue is halted by a failure, whose message is on its way.
    if (autosave_queue.enqueue(spectrum, *presenter.autosave_dir))
        autosaved.note(spectrum);
}

void FileIOController::autosaveFailed() {
    // While the window closes, the close itself takes the failure and names the spectra.
    if (closing_)
        return;
    // takeFailure gives nothing when the failure was already taken, for example by
    // settleAutosaves.
    std::optional<AutosaveQueue::Failure> failure = autosave_queue.takeFailure();
    if (!failure)
        return;
    // Not written: autosave turned on again later may write them.
    for (const auto& spectrum : failure->unwritten)
        autosaved.forget(spectrum);
    const SpectrumFile::WriteOutcome& outcome = failure->outcome;
    const QString folder = QDir::toNativeSeparators(QFileInfo(outcome.path).path());
    QString title;
    QString message;
    // Each error kind gets its own title and message; every one ends with autosave turned off.
    switch (outcome.error) {
    case SpectrumFile::ErrorKind::PermissionDenied:
        title = QStringLiteral("PermissionError");
        message = QStringLiteral("%1: cannot save in %2. Please set a new autosave directory. "
                                 "Turning Autosave off.")
                      .arg(outcome.reason, folder);
        break;
    case SpectrumFile::ErrorKind::FolderMissing:
        title = QStringLiteral("FileNotFoundError");
        message = QStringLiteral("Cannot find autosave directory, please set a new directory. "
                                 "Turning Autosave off.");
        break;
    default:
        // A full disk or a broken file system would fail again for every spectrum.
        title = QStringLiteral("Autosave Error");
        message = QStringLiteral("%1. Turning Autosave off.").arg(outcome.message());
        break;
    }
    const auto unwritten = static_cast<int>(failure->unwritten.size());
    // The count of unwritten spectra is mentioned only when more than one was left.
    if (unwritten > 1)
        message += QStringLiteral("\n\n%1 kept spectra were not autosaved; they are still in the "
                                  "list and can be saved with Save Spectra.")
                       .arg(unwritten);
    abandonAutosave(title, message);
}

// --- quitting
// -------------------------------------------------------------------------------------

std::vector<std::shared_ptr<const Spectrum>> FileIOController::unsavedSpectra() const {
    // The result is every workspace spectrum, minus the newest one if it is not kept, minus those
    // autosaved or saved.
    WorkspaceView* view = main_window->workspace_view();
    const QList<std::shared_ptr<Spectrum>>& all = view->workspace_model->spectra();
    std::vector<std::shared_ptr<const Spectrum>> kept(all.begin(), all.end());
    // The newest entry is replaced by the next result until it is kept.
    if (!kept.empty() && !view->workspace_view_presenter->spectrumKept())
        kept.pop_back();
    return saved.unsaved(autosaved.unsaved(kept));
}

namespace {

// Example: 1 gives "1 spectrum", and 4 gives "4 spectra".
QString spectraCount(std::size_t count) {
    return count == 1 ? QStringLiteral("1 spectrum") : QStringLiteral("%1 spectra").arg(count);
}

// What a quit left unwritten: in the run's log, and in the record that the next start keeps.
void recordLoss(const QString& text) {
    qCCritical(lcMainWindowPresenter).noquote() << text;
    // A failed append to the record is only logged.
    if (!UnsavedSpectraLog::append(text))
        qCCritical(lcMainWindowPresenter).noquote()
            << QStringLiteral("Could not append to %1").arg(UnsavedSpectraLog::defaultPath());
}

} // namespace

// Writes synchronously on the calling thread. Each success is noted in saved, and the failure
// messages come back in order.
QStringList FileIOController::saveInto(const std::vector<std::shared_ptr<const Spectrum>>& spectra,
                                       const QString& folder) {
    QStringList failures;
    for (const auto& spectrum : spectra) {
        const SpectrumFile::WriteOutcome outcome = write_file(*spectrum, folder);
        if (outcome.done()) {
            saved.note(spectrum);
            continue;
        }
        failures << outcome.message();
        qCCritical(lcMainWindowPresenter).noquote()
            << QStringLiteral("Saving failed: %1").arg(outcome.message());
    }
    return failures;
}

std::vector<std::shared_ptr<const Spectrum>>
FileIOController::saveElsewhere(const std::vector<std::shared_ptr<const Spectrum>>& spectra,
                                QString& why) {
    // Cancelling leaves every spectrum unsaved and clears the reason.
    const std::optional<QString> folder =
        choose_folder(main_window, QStringLiteral("Save Spectra"), startFolder(presenter.save_dir));
    if (!folder) {
        why.clear();
        return spectra;
    }
    presenter.save_dir = *folder;
    const QStringList failures = saveInto(spectra, *folder);
    std::vector<std::shared_ptr<const Spectrum>> left;
    for (const auto& spectrum : spectra)
        if (!saved.contains(spectrum))
            left.push_back(spectrum);
    // Example: 3 failures give "Saving into <folder> failed: <first> (and 2 more)".
    why = failures.isEmpty() ? QString()
                             : QStringLiteral("Saving into %1 failed: %2")
                                   .arg(QDir::toNativeSeparators(*folder), failures.first());
    if (failures.size() > 1)
        why += QStringLiteral(" (and %1 more)").arg(failures.size() - 1);
    return left;
}

// The question repeats until nothing is unsaved. Save opens a folder dialog; any answer other than
// Save or Quit, such as closing the box, returns false and keeps the window open.
bool FileIOController::confirmUnsaved() {
    std::vector<std::shared_ptr<const Spectrum>> unsaved = unsavedSpectra();
    QString why;
    while (!unsaved.empty()) {
        QString text = QStringLiteral("%1 %2 not saved: %3.")
                           .arg(spectraCount(unsaved.size()),
                                unsaved.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"),
                                SavedSpectra::names(unsaved, LISTED_SPECTRA));
        if (!why.isEmpty())
            text += QStringLiteral("\n\n") + why;
        QuitQuestion question(main_window, text);
        QAbstractButton* save = question.add(QStringLiteral("Save…"), QMessageBox::AcceptRole);
        QAbstractButton* quit =
            question.add(QStringLiteral("Quit without saving"), QMessageBox::DestructiveRole);
        QAbstractButton* answer = question.ask();
        if (answer == quit) {
            // The loss record names every spectrum, not just the LISTED_SPECTRA shown in the
            // question.
            recordLoss(QStringLiteral("Quit without saving %1: %2")
                           .arg(spectraCount(unsaved.size()),
                                SavedSpectra::names(unsaved, int(unsaved.size()))));
            return true;
        }
        if (answer != save)
            return false;
        unsaved = saveElsewhere(unsaved, why);
    }
    return true;
}

// Works like autosaveFailed but shows no box. The spectra become unsaved again and autosave goes
// off.
void FileIOController::takeBackFailure(const AutosaveQueue::Failure& failure) {
    for (const auto& spectrum : failure.unwritten)
        autosaved.forget(spectrum);
    qCCritical(lcMainWindowPresenter).noquote()
        << QStringLiteral("Autosave failed: %1").arg(failure.outcome.message());
    presenter.autosave = false;
    if (main_window->toggle_autosave_action->isChecked()) {
        // The blocker keeps the action's signals quiet while it is unchecked.
        const QSignalBlocker quiet(main_window->toggle_autosave_action);
        main_window->toggle_autosave_action->setChecked(false);
    }
}

// After 100 ms without the queue going idle, a progress dialog appears. Waiting then ends when the
// queue is idle, the user stops waiting, or CLOSE_WAIT_MS passes.
void FileIOController::waitForAutosaveOnClose() {
    const int queued = autosave_queue.pending();
    if (queued == 0 || autosave_queue.waitForIdle(100))
        return;
    QProgressDialog progress(QStringLiteral("Writing the autosaved spectra..."),
                             QStringLiteral("Stop Waiting"), 0, queued, main_window);
    progress.setWindowTitle(QStringLiteral("Autosave"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    progress.setValue(0);
    QElapsedTimer clock;
    clock.start();
    while (!autosave_queue.waitForIdle(50)) {
        // Progress is the count written since the wait began, clamped at zero if the queue grew.
        progress.setValue(std::max(0, queued - autosave_queue.pending()));
        // Processing events keeps the dialog painted and lets its Stop Waiting click register.
        QCoreApplication::processEvents();
        if (progress.wasCanceled() || clock.elapsed() > CLOSE_WAIT_MS)
            break;
    }
}

bool FileIOController::closing() {
    // The task reads the flag before each file: the one in hand is finished, whole.
    if (presenter.worker)
        *presenter.file_io_in_progress = false;
    // closing_ stays set while autosaves are settled, so failure notices arriving meanwhile open
    // no box.
    closing_ = true;
    const bool closes = settleAutosaves();
    closing_ = false;
    return closes;
}

bool FileIOController::settleAutosaves() {
    waitForAutosaveOnClose();
    // Spectra whose autosave failed, with why; those still queued are asked for each time.
    std::vector<std::shared_ptr<const Spectrum>> failed;
    QString why;
    // The loop ends when nothing failed or is queued, when the user cancels (false), or when the
    // user accepts the loss (true).
    for (;;) {
        // Taken here, not left to the queued notice: the window may be gone before it arrives.
        if (std::optional<AutosaveQueue::Failure> failure = autosave_queue.takeFailure()) {
            takeBackFailure(*failure);
            // Spectra already destroyed drop out of the list.
            for (const auto& spectrum : failure->unwritten)
                if (auto alive = spectrum.lock())
                    failed.push_back(std::move(alive));
            why = QStringLiteral("Autosave failed: %1").arg(failure->outcome.message());
        }
        std::vector<std::shared_ptr<const Spectrum>> waiting;
        for (const auto& spectrum : autosave_queue.queued())
            if (auto alive = spectrum.lock())
                waiting.push_back(std::move(alive));
        if (failed.empty() && waiting.empty())
            return true;

        QStringList text;
        if (!failed.empty()) {
            const QString names = SavedSpectra::names(failed, LISTED_SPECTRA);
            text << (failed.size() == 1
                         ? QStringLiteral("1 kept spectrum was not written: %1.").arg(names)
                         : QStringLiteral("%1 kept spectra were not written: %2.")
                               .arg(QString::number(failed.size()), names));
            if (!why.isEmpty())
                text << why;
        }
        if (!waiting.empty())
            text << QStringLiteral("%1 still waiting to be autosaved: %2.")
                        .arg(spectraCount(waiting.size()),
                             SavedSpectra::names(waiting, LISTED_SPECTRA));
        QuitQuestion question(main_window, text.join(QStringLiteral("\n\n")));
        // Wait is offered only while something is still queued.
        QAbstractButton* wait =
            waiting.empty() ? nullptr : question.add(QStringLiteral("Wait"), QMessageBox::YesRole);
        QAbstractButton* elsewhere =
            question.add(QStringLiteral("Save Elsewhere…"), QMessageBox::AcceptRole);
        QAbstractButton* lose =
            question.add(QStringLiteral("Quit and Lose Them"), QMessageBox::DestructiveRole);
        QAbstractButton* answer = question.ask();
        if (wait && answer == wait) {
            waitForAutosaveOnClose();
            continue;
        }
        if (answer != elsewhere && answer != lose) {
            // The window stays: what was not autosaved stays in the list, unsaved.
            return false;
        }
        // No more waiting: the queued ones leave the queue (the one in hand may still land).
        std::vector<std::shared_ptr<const Spectrum>> left = failed;
        // Withdrawn spectra are forgotten by autosaved, so they count as unsaved again.
        for (const auto& spectrum : autosave_queue.withdraw()) {
            if (auto alive = spectrum.lock()) {
                autosaved.forget(alive);
                left.push_back(std::move(alive));
            }
        }
        if (answer == elsewhere) {
            QString save_why;
            // failed becomes whatever the other folder could not take, and the question is asked
            // again; cancelling there keeps them all.
            failed = saveElsewhere(left, save_why);
            if (!save_why.isEmpty())
                why = save_why;
            continue;
        }
        // Without a failure reason, the loss is recorded as "still queued".
        const QString lost = QStringLiteral("Quit with %1 kept not written (%2): %3")
                                 .arg(spectraCount(left.size()),
                                      why.isEmpty() ? QStringLiteral("still queued") : why,
                                      SavedSpectra::names(left, int(left.size())));
        recordLoss(lost);
        return true;
    }
}

void FileIOController::abandonAutosave(const QString& title, const QString& message) {
    qCCritical(lcMainWindowPresenter).noquote() << message;
    // Off before the box opens: its event loop keeps the run going, and every further frame
    // would try again.
    presenter.autosave = false;
    presenter.autosave_dir.reset();
    // If the action is already unchecked, toggleAutosave(false) is called directly so the status
    // bar still says autosave is off.
    if (main_window->toggle_autosave_action->isChecked())
        main_window->toggle_autosave_action->setChecked(false);
    else
        toggleAutosave(false);
    // Any run is stopped before the notice opens.
    presenter.stopDataStream();
    NotifyUser(main_window, title, message).show();
}
