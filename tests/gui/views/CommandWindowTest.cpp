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

} // namespace

// The command console: what the user types reaches the device as typed (only wrapped in angle
// brackets), and the device's answers are shown.
class CommandWindowTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void wrapsOnlyWhereMissing_data();
    void wrapsOnlyWhereMissing();
    void sendsToTheDeviceAndShowsAnswers();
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
    EmulatorProcess emulator({QStringLiteral("--itime"), QStringLiteral("2500")});
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorString()));

    IdleHost host;
    Spectrometer spectrometer(&host);
    spectrometer.selectCOM(COMObject(emulator.ptyPath(), QStringLiteral("Quorix Spectrometer")));
    QVERIFY(spectrometer.hasOpenPort());

    CommandWindowView window(nullptr, &spectrometer);
    QCOMPARE(window.windowTitle(), QStringLiteral("Command Window"));
    QVERIFY(window.output_text_edit()->toPlainText().isEmpty());

    // Return in the line edit sends; the text stays.
    window.command_text_edit()->setText(QStringLiteral("itime?"));
    QTest::keyClick(window.command_text_edit(), Qt::Key_Return);
    QCOMPARE(window.command_text_edit()->text(), QStringLiteral("itime?"));
    QVERIFY2(window.output_text_edit()->toPlainText().contains(QStringLiteral("<itime:2500>")),
             qPrintable(window.output_text_edit()->toPlainText()));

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

void CommandWindowTest::anUnreachableDeviceGetsTheNoAnswerLine_data() {
    QTest::addColumn<bool>("vanished");
    QTest::newRow("port closed (dialog closed without connecting)") << false;
    QTest::newRow("device unplugged") << true;
}

// Nothing escapes the console's send when the device cannot be reached; the output says so.
void CommandWindowTest::anUnreachableDeviceGetsTheNoAnswerLine() {
    QFETCH(bool, vanished);

    EmulatorProcess emulator;
    QVERIFY2(emulator.isRunning(), qPrintable(emulator.errorString()));
    IdleHost host;
    Spectrometer spectrometer(&host);
    spectrometer.selectCOM(COMObject(emulator.ptyPath(), QStringLiteral("Quorix Spectrometer")));
    QVERIFY(spectrometer.hasOpenPort());
    if (vanished)
        QCOMPARE(emulator.sendControl("vanish"), QByteArray("ok"));
    else
        spectrometer.closeCOMPort();

    CommandWindowView window(nullptr, &spectrometer);
    window.command_text_edit()->setText(QStringLiteral("itime?"));
    window.send_button()->click();
    window.send_button()->click();
    const QStringList lines =
        window.output_text_edit()->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const QString noAnswer = QStringLiteral("No answer: the device could not be reached.");
    QCOMPARE(lines, (QStringList{noAnswer, noAnswer}));
    QVERIFY(!spectrometer.cmd_send_in_progress);
}

QTEST_MAIN(CommandWindowTest)
#include "CommandWindowTest.moc"
