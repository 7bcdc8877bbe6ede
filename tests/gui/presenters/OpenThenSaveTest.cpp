// Files opened in the window and saved again: what the program did not change comes back byte
// for byte, and texts read from a Latin-1 file show as the characters they are.

#include "data/Spectrum.h"
#include "data/SpectrumFile.h"
#include "models/Workspace.h"
#include "presenters/FileIOController.h"
#include "presenters/MainWindowPresenter.h"
#include "shell/MainWindow.h"
#include "support/ForeignSpectrumFiles.h"
#include "support/StartupDialog.h"
#include "views/WorkspaceView.h"

#include <QDir>
#include <QFile>
#include <QStandardItem>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper bound for each background task in taskEnded: qWaitFor returns false if the worker is still
// set after 15 seconds, and the QVERIFY around it fails.
constexpr int WAIT_MS = 15000;

// A file that cannot be opened reads as an empty array, so a missing saved file fails the byte
// comparison unless the expected bytes are empty too.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class OpenThenSaveTest : public QObject {
    Q_OBJECT

private slots:
    void aFileOpenedAndSavedKeepsEveryByte();
};

void OpenThenSaveTest::aFileOpenedAndSavedKeepsEveryByte() {
    MainWindow window(nullptr);
    initUIWithoutConnecting(window);
    MainWindowPresenter* presenter = window.main_window_presenter;
    FileIOController& files = presenter->file_io;
    const QVector<ForeignSpectrumFile> table = foreignSpectrumFiles();

    QTemporaryDir opened;
    QTemporaryDir saved;
    QVERIFY(opened.isValid() && saved.isValid());
    QStringList paths;
    // Writes each table entry's bytes unchanged to its own numbered file; comparing the write
    // count with the size catches a short write before the program reads the file.
    for (int i = 0; i < table.size(); ++i) {
        QFile file(opened.filePath(QStringLiteral("file %1.csv").arg(i)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(table[i].bytes), qint64(table[i].bytes.size()));
        paths << file.fileName();
    }
    // Both dialogs are replaced by lambdas that return the temporary paths, so loading and saving
    // run without user input; they capture by reference, and paths and saved outlive both calls.
    files.choose_files = [&paths](QWidget*, const QString&, const QString&, const QString&) {
        return paths;
    };
    files.choose_folder = [&saved](QWidget*, const QString&, const QString&) {
        return std::optional<QString>(saved.path());
    };
    // A task has ended once the presenter has dropped its worker pointer; loading and saving are
    // each awaited before their results are checked.
    const auto taskEnded = [presenter] {
        return QTest::qWaitFor([presenter] { return presenter->worker == nullptr; }, WAIT_MS);
    };

    presenter->loadSelectedSpectra();
    QVERIFY(taskEnded());
    Workspace* workspace = window.workspace_view()->workspace_model;
    // The workspace must hold one spectrum per file, in the order the paths were chosen, for the
    // row-by-row comparison below.
    QCOMPARE(workspace->count(), table.size());
    for (int row = 0; row < table.size(); ++row) {
        QCOMPARE(workspace->list_view_model->item(row)->text(), table[row].name);
        QCOMPARE(workspace->getSpectrum(row)->comment(), table[row].comment);
    }

    presenter->saveSelectedSpectra();
    QVERIFY(taskEnded());
    // Exactly one file per spectrum, with no extra files left in the folder.
    QCOMPARE(QDir(saved.path()).entryList(QDir::Files).size(), table.size());
    for (int row = 0; row < table.size(); ++row) {
        // The saved name comes from the spectrum itself, and the row's title labels a failing
        // comparison.
        const QString path = SpectrumFile::filePath(*workspace->getSpectrum(row), saved.path());
        QVERIFY2(fileBytes(path) == table[row].bytes, table[row].title);
    }
}

QTEST_MAIN(OpenThenSaveTest)
#include "OpenThenSaveTest.moc"
