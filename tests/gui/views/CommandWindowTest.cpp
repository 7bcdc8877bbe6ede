#include "device/Spectrometer.h"
#include "device/SpectrometerHost.h"
#include "presenters/CommandWindowPresenter.h"
#include "serial/COMObject.h"
#include "support/EmulatorProcess.h"
#include "views/CommandWindowView.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QThreadPool>
#include <QtTest>

namespace {

class IdleHost : public SpectrometerHost {
public:
    QThreadPool* threadpool() override { return &pool; }
    bool fpsEnabled() const override { return false; }
    void startDataStream(bool) override {}
    void continuation() override {}
    bool goesOn(bool) const override { return false; }

    QThreadPool pool;
};

// A spectrometer connected to an emulator started with `arguments`.
struct ConnectedDevice {
    explicit ConnectedDevice(const QStringList& arguments = {})
        : emulator(arguments)
        , spectrometer(&host) {
        if (emulator.isRunning())
            spectrometer.selectCOM(
                COMObject(emulator.ptyPath(), QStringLiteral("Quorix Spectrometer")));
    }
    bool connected() const { return spectrometer.hasOpenPort(); }

    EmulatorProcess emulator;
    IdleHost host;
    Spectrometer spectrometer;
};

} // namespace

// The command console: what the user types reaches the device as typed (only wrapped in angle
// brackets), and the device's answers are shown.
class CommandWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wrapsOnlyWhereMissing_data();
    void wrapsOnlyWhereMissing();
    void sendsToTheDeviceAndShowsAnswers();
    void commandsTypedOneAfterTheOtherGoAsLinesOfTheirOwn_data();
    void commandsTypedOneAfterTheOtherGoAsLinesOfTheirOwn();
    void aFrameAskedForByHandIsCountedAsABinaryAnswer();
    void anUnreachableDeviceGetsTheNoAnswerLine_data();
    void anUnreachableDeviceGetsTheNoAnswerLine();
};

void CommandWindowTest::wrapsOnlyWhereMissing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    QTest::newRow("query") << "itime?"
                           << "<itime?>";
    QTest::newRow("stop byte is bracketed") << "x"
                                            << "<x>";
    QTest::newRow("capitals kept") << "<ITIME?>"
                                   << "<ITIME?>";
    QTest::newRow("only opening missing") << "itime:5>"
                                          << "<itime:5>";
    QTest::newRow("only closing missing") << "<itime:5"
                                          << "<itime:5>";
    QTest::newRow("blanks kept") << " gain? "
                                 << "< gain? >";
}

void CommandWindowTest::wrapsOnlyWhereMissing() {
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    QCOMPARE(CommandWindowPresenter::wrapCommand(typed), sent);
}

void CommandWindowTest::sendsToTheDeviceAndShowsAnswers() {
    ConnectedDevice device({QStringLiteral("--itime"), QStringLiteral("2500")});
    QVERIFY2(device.connected(), qPrintable(device.emulator.errorString()));
    EmulatorProcess& emulator = device.emulator;
    Spectrometer& spectrometer = device.spectrometer;

    CommandWindowView window(nullptr, &spectrometer);
    QCOMPARE(window.windowTitle(), QStringLiteral("Command Window"));
    QVERIFY(window.output_text_edit()->toPlainText().isEmpty());

    // Return in the line edit sends and empties the input; the output shows the command as sent
    // and the answer.
    window.command_text_edit()->setText(QStringLiteral("itime?"));
    QTest::keyClick(window.command_text_edit(), Qt::Key_Return);
    QVERIFY(window.command_text_edit()->text().isEmpty());
    QCOMPARE(window.output_text_edit()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("> <itime?>"), QStringLiteral("<itime:2500>")}));
    window.command_text_edit()->setText(QStringLiteral("itime?"));

    // The stop byte cannot be sent bare: the device sees "<x>". Every exchange ends any exposure
    // under way with stop bytes of its own; "x" typed in the console adds none to them.
    const qint64 stopsBeforeQuery = emulator.stat("stops");
    window.send_button()->click();
    const qint64 stopsPerExchange = emulator.stat("stops") - stopsBeforeQuery;
    window.command_text_edit()->setText(QStringLiteral("x"));
    window.send_button()->click();
    QVERIFY2(window.output_text_edit()->toPlainText().contains(QStringLiteral("<x>")),
             qPrintable(window.output_text_edit()->toPlainText()));
    QCOMPARE(emulator.stat("stops") - stopsBeforeQuery, 2 * stopsPerExchange);

    // Empty text sends nothing and shows nothing.
    const QString before = window.output_text_edit()->toPlainText();
    const QByteArray commandsBefore = emulator.sendControl("stats");
    window.command_text_edit()->clear();
    window.send_button()->click();
    QCOMPARE(window.output_text_edit()->toPlainText(), before);
    QCOMPARE(emulator.sendControl("stats"), commandsBefore);
}

void CommandWindowTest::commandsTypedOneAfterTheOtherGoAsLinesOfTheirOwn_data() {
    QTest::addColumn<QString>("set");
    QTest::addColumn<QString>("query");
    QTest::newRow("typed with brackets") << "<itime:150000>"
                                         << "<itime?>";
    QTest::newRow("typed bare") << "itime:150000"
                                << "itime?";
}

// Typed as a user does (keys, then Return), the second command goes alone: nothing of the first
// is sent again with it.
void CommandWindowTest::commandsTypedOneAfterTheOtherGoAsLinesOfTheirOwn() {
    QFETCH(QString, set);
    QFETCH(QString, query);

    ConnectedDevice device({QStringLiteral("--itime"), QStringLiteral("100000")});
    QVERIFY2(device.connected(), qPrintable(device.emulator.errorString()));
    EmulatorProcess& emulator = device.emulator;
    Spectrometer& spectrometer = device.spectrometer;

    CommandWindowView window(nullptr, &spectrometer);
    const qint64 commandsBefore = emulator.stat("commands");
    QTest::keyClicks(window.command_text_edit(), set);
    QTest::keyClick(window.command_text_edit(), Qt::Key_Return);
    QCOMPARE(emulator.stat("commands") - commandsBefore, 1);
    QCOMPARE(emulator.stat("itime"), 150000);

    QTest::keyClicks(window.command_text_edit(), query);
    QTest::keyClick(window.command_text_edit(), Qt::Key_Return);
    QCOMPARE(emulator.stat("commands") - commandsBefore, 2);
    QCOMPARE(window.output_text_edit()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("> <itime:150000>"), QStringLiteral("<itime:150000>"),
                          QStringLiteral("> <itime?>"), QStringLiteral("<itime:150000>")}));
}

// "<read:1>" typed in the console brings a frame: it is counted, not taken for a lost device,
// and none of it is left over for the next command's answer.
void CommandWindowTest::aFrameAskedForByHandIsCountedAsABinaryAnswer() {
    // 100 pixels: a frame of 2 x (100 + 2) bytes, after 100 ms.
    ConnectedDevice device({QStringLiteral("--itime"), QStringLiteral("100000"),
                            QStringLiteral("--start-pixel"), QStringLiteral("0"),
                            QStringLiteral("--end-pixel"), QStringLiteral("99")});
    QVERIFY2(device.connected(), qPrintable(device.emulator.errorString()));
    EmulatorProcess& emulator = device.emulator;
    Spectrometer& spectrometer = device.spectrometer;

    CommandWindowView window(nullptr, &spectrometer);
    window.command_text_edit()->setText(QStringLiteral("read:1"));
    window.send_button()->click();
    QCOMPARE(emulator.stat("frames"), 1);
    window.command_text_edit()->setText(QStringLiteral("itime?"));
    window.send_button()->click();
    QCOMPARE(window.output_text_edit()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             (QStringList{QStringLiteral("> <read:1>"), QStringLiteral("binary answer, 204 bytes"),
                          QStringLiteral("> <itime?>"), QStringLiteral("<itime:100000>")}));
    QVERIFY(spectrometer.hasOpenPort());
}

void CommandWindowTest::anUnreachableDeviceGetsTheNoAnswerLine_data() {
    QTest::addColumn<bool>("vanished");
    QTest::newRow("port closed (dialog closed without connecting)") << false;
    QTest::newRow("device unplugged") << true;
}

// Nothing escapes the console's send when the device cannot be reached; the output says so.
void CommandWindowTest::anUnreachableDeviceGetsTheNoAnswerLine() {
    QFETCH(bool, vanished);

    ConnectedDevice device;
    QVERIFY2(device.connected(), qPrintable(device.emulator.errorString()));
    EmulatorProcess& emulator = device.emulator;
    Spectrometer& spectrometer = device.spectrometer;
    if (vanished)
        QCOMPARE(emulator.sendControl("vanish"), QByteArray("ok"));
    else
        spectrometer.closeCOMPort();

    CommandWindowView window(nullptr, &spectrometer);
    for (int attempt = 0; attempt < 2; ++attempt) {
        window.command_text_edit()->setText(QStringLiteral("itime?"));
        window.send_button()->click();
    }
    const QStringList lines =
        window.output_text_edit()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString sent = QStringLiteral("> <itime?>");
    const QString noAnswer = QStringLiteral("No answer: the device could not be reached.");
    QCOMPARE(lines, (QStringList{sent, noAnswer, sent, noAnswer}));
    QVERIFY(!spectrometer.cmd_send_in_progress);
}

QTEST_MAIN(CommandWindowTest)
#include "CommandWindowTest.moc"
