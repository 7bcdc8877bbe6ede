#include "device/Spectrometer.h"
#include "presenters/MainWindowPresenter.h"
#include "serial/COMObject.h"
#include "shell/MainWindow.h"
#include "shell/QuorixResources.h"
#include "support/ConnectionDialogDriver.h"
#include "support/ListedPorts.h"
#include "views/ConnectionWindowView.h"
#include "widgets/ComboBox.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

// What a user without hardware does: start with the simulated device offered, pick it in the
// start-up dialog, run continuously and watch the frame rate, then stop.
class SimulatedRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QuorixResources::init(); }
    void connectAndRunContinuously();
};

void SimulatedRunTest::connectAndRunContinuously() {
    MainWindow window(nullptr);
    // No serial ports at all: only the simulated entry is offered.
    window.main_window_presenter->supervision->setPortSource(std::make_unique<ListedPorts>(),
                                                             PortDiscovery::defaultOpener());
    window.main_window_presenter->supervision->setPortOptions({true, {}});

    QStringList offered;
    ConnectionDialogDriver driver([&](ConnectionWindowView* dialog) {
        for (int i = 0; i < dialog->com_combo_box->count(); ++i)
            offered << dialog->com_combo_box->itemText(i);
        dialog->connect_button->click();
    });
    window.initUI();

    QCOMPARE(offered, QStringList{QStringLiteral("Simulated Device")});
    QVERIFY2(driver.closedItself, "the start-up dialog stayed open after connecting");
    QVERIFY(window.spectrometer->hasOpenPort());
    QVERIFY(window.continuous_data_action->isEnabled());

    QSignalSpy spectra(window.spectrometer, &Spectrometer::update_ws_signal);
    window.continuous_data_action->trigger();
    QCOMPARE(window.device_status_label->text(), QStringLiteral("Device status: Taking Spectrum"));
    QVERIFY(!window.continuous_data_action->isEnabled());
    QVERIFY(window.stop_data_action->isEnabled());

    // Spectra keep coming, and the frame rate shows once a second.
    QTRY_VERIFY_WITH_TIMEOUT(spectra.count() >= 3, 20000);
    const QRegularExpression rate(QStringLiteral(R"(^FPS: \d+$)"));
    QTRY_VERIFY_WITH_TIMEOUT(rate.match(window.fps_status_label->text()).hasMatch(), 20000);

    window.stop_data_action->trigger();
    QCOMPARE(window.device_status_label->text(), QStringLiteral("Device status: Idle"));
    QVERIFY(window.continuous_data_action->isEnabled());
    QVERIFY(!window.stop_data_action->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(!window.spectrometer->taskActive(), 10000);
}

QTEST_MAIN(SimulatedRunTest)
#include "SimulatedRunTest.moc"
