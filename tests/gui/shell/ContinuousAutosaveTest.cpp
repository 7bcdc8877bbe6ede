#include "data/Spectrum.h"
#include "data/SpectrumFile.h"
#include "device/Spectrometer.h"
#include "models/Workspace.h"
#include "presenters/FileIOController.h"
#include "presenters/MainWindowPresenter.h"
#include "presenters/SpectrometerPlotPresenter.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/SimulatedWindow.h"
#include "views/SpectrometerPlotView.h"
#include "views/WorkspaceView.h"
#include "widgets/SpectrumCurve.h"

#include <QAction>
#include <QDir>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

#include <cmath>

// One spectrum's whole road with the simulated device: a continuous run with every new spectrum
// kept and autosave on, into a fresh folder, then stop. Every completed spectrum is in the
// workspace, on the plot and in its own file that reads back with the same values.
class ContinuousAutosaveTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QuorixResources::init(); }
    void everyKeptSpectrumOfARunIsSavedAndDrawn();
};

void ContinuousAutosaveTest::everyKeptSpectrumOfARunIsSavedAndDrawn() {
    MainWindow window(nullptr);
    initWithSimulatedDevice(window, true);
    QVERIFY(window.spectrometer->hasOpenPort());
    MainWindowPresenter* presenter = window.main_window_presenter;
    Workspace* workspace = window.workspace_view()->workspace_model;
    SpectrometerPlotPresenter* plot = window.plot_view()->presenter;

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    presenter->file_io.choose_folder = [&](QWidget*, const QString&, const QString&) {
        return std::optional<QString>(folder.path());
    };
    window.toggle_autosave_action->setChecked(true);
    QVERIFY(presenter->autosave);
    window.keep_spectra_action->setChecked(true);

    window.continuous_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(workspace->count() >= 4, 30000);
    window.stop_data_action->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(!window.spectrometer->taskActive(), 10000);
    QCoreApplication::processEvents();
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(presenter->file_io.waitForAutosave(10000));

    // One file per spectrum in the workspace, each holding that spectrum.
    const int rows = workspace->count();
    const QStringList files =
        QDir(folder.path()).entryList({QStringLiteral("*.csv")}, QDir::Files, QDir::Name);
    QCOMPARE(files.size(), rows);
    for (int row = 0; row < rows; ++row) {
        const std::shared_ptr<Spectrum> spectrum = workspace->getSpectrum(row);
        const QString path = SpectrumFile::filePath(*spectrum, folder.path());
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
        const SpectrumFile::ReadResult read = SpectrumFile::read(path);
        QVERIFY2(read.ok(), qPrintable(read.message));
        QCOMPARE(read.record->metadata.value(QStringLiteral("Name")), spectrum->name());
        QCOMPARE(read.record->Intensity, spectrum->data());
        QCOMPARE(read.record->Wavelength.size(), spectrum->data().size());
    }

    // Every row is drawn, and once the run has stopped the newest curve wears its spectrum's
    // colour instead of the run's red.
    const auto& items = plot->plotDataItems();
    QCOMPARE(items.size(), rows);
    const Rgb colour = workspace->getSpectrum(rows - 1)->colour();
    QTRY_COMPARE_WITH_TIMEOUT(items.last().plot->pen().color(),
                              QColor(colour.red, colour.green, colour.blue), 5000);
}

QTEST_MAIN(ContinuousAutosaveTest)
#include "ContinuousAutosaveTest.moc"
