// The command-line program's device commands against the device emulator: finding
// spectrometers, the console's "send", and the calibration fit with its write to the device.

#include "CliProcess.h"
#include "numeric/CalibrationModel.h"
#include "support/EmulatorProcess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// The exact standard-error text for refused points. One test compares it whole; another only
// checks that the output ends with it.
const QString REFUSED = QStringLiteral(
    "Minimum of 2 data points required for calibration, otherwise calibration is not monotonic.");

// Uses EXPECT rather than ASSERT because the helper returns a value. The emulator is handed back
// even when it failed to start.
std::unique_ptr<EmulatorProcess> startEmulator(const QStringList& arguments = {}) {
    auto emulator = std::make_unique<EmulatorProcess>(arguments);
    EXPECT_TRUE(emulator->isRunning()) << emulator->errorString().toStdString();
    return emulator;
}

// Parses the whole standard output as one JSON document, and separately requires that the output
// was a single line.
QJsonObject jsonOf(const CliProcess::Result& result) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(result.output.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << result.output.toStdString();
    EXPECT_EQ(result.lines.size(), 1);
    return document.object();
}

// The answer to one console command, through the program itself.
QString sendText(const QString& port, const QString& text) {
    // Returns the first answer line, or an empty string when the program printed nothing.
    const CliProcess::Result result =
        CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"), port, text});
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    return result.lines.value(0);
}

class CliDevice : public ::testing::Test {
protected:
    // Both programs are located through the environment. Without them the test stops before
    // starting any emulator.
    void SetUp() override {
        ASSERT_FALSE(CliProcess::programPath().isEmpty()) << "QUORIX_CLI names no program";
        ASSERT_FALSE(EmulatorProcess::programPath().isEmpty()) << "QUORIX_EMULATOR is not set";
    }
};

// --- ports ---------------------------------------------------------------------------------------

TEST_F(CliDevice, PortsListsTheSpectrometersThatAnswer) {
    // Four emulators: the default name, a foreign name, one that stays silent on the device query,
    // and a Mk2. A port that does not exist is given too. Only the two Quorix names may be listed.
    const auto first = startEmulator();
    const auto other =
        startEmulator({QStringLiteral("--name"), QStringLiteral("Other Instrument")});
    const auto silent = startEmulator({QStringLiteral("--silent-query"), QStringLiteral("device")});
    const auto second =
        startEmulator({QStringLiteral("--name"), QStringLiteral("Quorix Spectrometer Mk2")});
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("ports"), QStringLiteral("--port"), first->ptyPath(),
         QStringLiteral("--port"), other->ptyPath(), QStringLiteral("--port"), silent->ptyPath(),
         QStringLiteral("--port"), QStringLiteral("/dev/quorix-no-such-port"),
         QStringLiteral("--port"), second->ptyPath()});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // Ports the system lists come first; the ones given follow in their order.
    const QString wanted1 = QStringLiteral("Quorix Spectrometer (%1)").arg(first->ptyPath());
    const QString wanted2 = QStringLiteral("Quorix Spectrometer Mk2 (%1)").arg(second->ptyPath());
    ASSERT_GE(result.lines.size(), 2);
    // mid(size - 2) takes the last two lines, because ports the system lists on its own may come
    // before the given ones.
    EXPECT_EQ(result.lines.mid(result.lines.size() - 2), QStringList({wanted1, wanted2}));
    EXPECT_FALSE(result.output.contains(other->ptyPath()));
    EXPECT_FALSE(result.output.contains(silent->ptyPath()));
}

// --- send ----------------------------------------------------------------------------------------

struct SendCase {
    const char* typed;
    const char* answer;
};

// gtest prints the typed text to name each parameter in test output.
void PrintTo(const SendCase& c, std::ostream* os) {
    *os << c.typed;
}

class CliSend : public CliDevice, public ::testing::WithParamInterface<SendCase> {};

// The console's rules: "<" and ">" added where missing, nothing else changed; the answer line
// without its line end.
TEST_P(CliSend, SendsTheTextAsTheConsoleDoes) {
    // itime 2500 and start pixel 4 give the queries in the cases below known answers.
    const auto emulator = startEmulator({QStringLiteral("--itime"), QStringLiteral("2500"),
                                         QStringLiteral("--start-pixel"), QStringLiteral("4")});
    const CliProcess::Result result =
        CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"), emulator->ptyPath(),
                         QString::fromUtf8(GetParam().typed)});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // The output is the answer and exactly one newline, nothing else.
    EXPECT_EQ(result.output, QString::fromUtf8(GetParam().answer) + QLatin1Char('\n'));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, CliSend,
    ::testing::Values(SendCase{"itime?", "<itime:2500>"}, SendCase{"<itime?>", "<itime:2500>"},
                      SendCase{"<startpixel?", "<startpixel:4>"},
                      SendCase{"device?>", "<Quorix Spectrometer>"}, SendCase{"gain:7", "<gain:7>"},
                      // Not lower-cased, not checked, not trimmed: the device sees it as typed.
                      SendCase{"Hello World", "Unknown command: <Hello World>"},
                      SendCase{"x", "Unknown command: <x>"}));

TEST_F(CliDevice, SendWithCrLfAnswersDropsTheWholeLineEnd) {
    // With CRLF line ends the answer must lose the "\r" as well as the "\n".
    const auto emulator = startEmulator({QStringLiteral("--crlf")});
    EXPECT_EQ(sendText(emulator->ptyPath(), QStringLiteral("device?")),
              QStringLiteral("<Quorix Spectrometer>"));
}

TEST_F(CliDevice, SendReportsNoResponseFromASilentDevice) {
    const auto emulator =
        startEmulator({QStringLiteral("--silent-query"), QStringLiteral("itime")});
    const CliProcess::Result result =
        CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"), emulator->ptyPath(),
                         QStringLiteral("itime?")});
    // Silence is not an error: the status is still 0 and the text "No response" is printed.
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, QStringLiteral("No response\n"));
}

// A frame asked for by hand is counted as the window's console counts it, not taken for a
// device that could not be reached.
TEST_F(CliDevice, SendCountsABinaryAnswer) {
    // 100 pixels: a frame of 2 x (100 + 2) bytes, after 100 ms.
    const auto emulator = startEmulator({QStringLiteral("--itime"), QStringLiteral("100000"),
                                         QStringLiteral("--start-pixel"), QStringLiteral("0"),
                                         QStringLiteral("--end-pixel"), QStringLiteral("99")});
    // "read:1" asks for one frame: 100 pixels give 2 x (100 + 2) = 204 bytes. The emulator must
    // count exactly one frame served.
    const CliProcess::Result result =
        CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"), emulator->ptyPath(),
                         QStringLiteral("read:1")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(result.output, QStringLiteral("binary answer, 204 bytes\n"));
    EXPECT_EQ(emulator->stat("frames"), 1);
}

TEST_F(CliDevice, SendToAMissingPortFails) {
    const CliProcess::Result result =
        CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"),
                         QStringLiteral("/dev/quorix-no-such-port"), QStringLiteral("itime?")});
    ASSERT_TRUE(result.finished);
    // Status 1, nothing on standard output, and a single error line that names the port.
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.isEmpty());
    EXPECT_TRUE(result.errors.contains(QStringLiteral("/dev/quorix-no-such-port")));
    EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
}

// --- calibrate -----------------------------------------------------------------------------------

struct FitCase {
    const char* label;
    // Each point is "PIXEL:NM", the same text as a --point argument.
    std::vector<const char*> points; // PIXEL:NM
    int startPixel;
    // The polynomial order the fit is expected to choose.
    int order;
};

void PrintTo(const FitCase& c, std::ostream* os) {
    *os << c.label;
}

// Builds the calibration tool's table from the same point texts, keeping both halves as text. Each
// point must contain a colon, since parts[1] is read without a check.
CalibrationModel::Table tableOf(const std::vector<const char*>& points) {
    CalibrationModel::Table table;
    for (const char* point : points) {
        const QStringList parts = QString::fromUtf8(point).split(QLatin1Char(':'));
        table.append({parts[0], parts[1]});
    }
    return table;
}

class CliCalibrateDryRun : public CliDevice, public ::testing::WithParamInterface<FitCase> {};

// A dry run prints the fit the calibration tool would write, exactly, and writes nothing.
TEST_P(CliCalibrateDryRun, PrintsTheFit) {
    const FitCase& c = GetParam();
    // No --port is given, so the fit is printed without a device.
    QStringList arguments{QStringLiteral("calibrate"), QStringLiteral("--start-pixel"),
                          QString::number(c.startPixel), QStringLiteral("--dry-run")};
    for (const char* point : c.points)
        arguments << QStringLiteral("--point") << QString::fromUtf8(point);
    const CliProcess::Result result = CliProcess::run(arguments);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonObject fit = jsonOf(result);
    EXPECT_EQ(fit.value(QStringLiteral("order")).toInt(), c.order);
    EXPECT_EQ(fit.value(QStringLiteral("written")), QJsonValue(false));
    // The members come in the documented order.
    EXPECT_TRUE(QRegularExpression(
                    QStringLiteral(R"(^\{"rms":[^,]+,"dof":\d+,"uncertainty_nm":[^,]+,"order":\d,)"
                                   R"("coefficients":\[[^\]]*\],"error":[^,]+,"written":false,)"
                                   R"("bounds_given_up":(true|false)\}$)"))
                    .match(result.output.trimmed())
                    .hasMatch())
        << result.output.toStdString();

    // The program's printed numbers are compared with EXPECT_EQ, not a tolerance, against
    // CalibrationModel's own fit. So the printed text must carry every digit of the doubles.
    const std::optional<CalibrationModel::FitResult> expected =
        CalibrationModel::computeFit(tableOf(c.points), c.startPixel);
    ASSERT_TRUE(expected.has_value());
    const QJsonArray coefficients = fit.value(QStringLiteral("coefficients")).toArray();
    ASSERT_EQ(coefficients.size(), static_cast<int>(expected->coefficients.size()));
    for (int i = 0; i < coefficients.size(); ++i)
        EXPECT_EQ(coefficients[i].toDouble(), expected->coefficients[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(fit.value(QStringLiteral("error")).toDouble(), expected->error);
}

// Rows with a zero pixel or a zero wavelength drop out, leaving two points. Three points still
// give order 1, and a quadratic needs a fourth.
INSTANTIATE_TEST_SUITE_P(
    Points, CliCalibrateDryRun,
    ::testing::Values(
        FitCase{"two points, start pixel 0", {"100:404.66", "2000:696.54"}, 0, 1},
        FitCase{"two points given in falling pixel order", {"2000:696.54", "100:404.66"}, 0, 1},
        FitCase{"two points, start pixel 25", {"100:404.66", "2000:696.54"}, 25, 1},
        FitCase{
            "rows with a zero are ignored", {"100:404.66", "0:500", "1500:0", "2000:696.54"}, 0, 1},
        // Three points leave none spare for a quadratic: the line, whose residuals show.
        FitCase{"three points on a curve", {"100:404.66", "1000:546.07", "2000:696.54"}, 0, 1},
        FitCase{"four points on a curve",
                {"100:404.66", "1000:546.07", "2000:696.54", "3000:840.0077"},
                0,
                2}));

// The slope is (696.54 - 404.66) / (2000 - 100) = 291.88 / 1900 = 0.15362105. Two points fit the
// line exactly, so the error is 0.
TEST_F(CliDevice, TheWorkedTwoPointExampleGivesTheKnownLine) {
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("calibrate"), QStringLiteral("--point"), QStringLiteral("100:404.66"),
         QStringLiteral("--point"), QStringLiteral("2000:696.54"), QStringLiteral("--start-pixel"),
         QStringLiteral("0"), QStringLiteral("--dry-run")});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonObject fit = jsonOf(result);
    const QJsonArray coefficients = fit.value(QStringLiteral("coefficients")).toArray();
    ASSERT_EQ(coefficients.size(), 2);
    EXPECT_NEAR(coefficients[0].toDouble(), 389.45152, 5e-6);
    EXPECT_NEAR(coefficients[1].toDouble(), 0.15362105, 5e-9);
    EXPECT_NEAR(fit.value(QStringLiteral("error")).toDouble(), 0.0, 1e-12);
}

// Refused inputs: one point; a second point that has a zero wavelength; falling wavelengths (500
// then 450); and equal wavelengths.
class CliCalibrateRefused : public CliDevice,
                            public ::testing::WithParamInterface<std::vector<const char*>> {};

// Points the calibration tool refuses: status 1 with its message, and nothing on standard
// output.
TEST_P(CliCalibrateRefused, EndsWithTheToolsMessage) {
    QStringList arguments{QStringLiteral("calibrate"), QStringLiteral("--start-pixel"),
                          QStringLiteral("0"), QStringLiteral("--dry-run")};
    for (const char* point : GetParam())
        arguments << QStringLiteral("--point") << QString::fromUtf8(point);
    const CliProcess::Result result = CliProcess::run(arguments);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.output.isEmpty());
    // The whole of standard error is the tool's message and one newline.
    EXPECT_EQ(result.errors, REFUSED + QLatin1Char('\n'));
}

INSTANTIATE_TEST_SUITE_P(Points, CliCalibrateRefused,
                         ::testing::Values(std::vector<const char*>{"100:404.66"},
                                           std::vector<const char*>{"100:404.66", "2000:0"},
                                           std::vector<const char*>{"100:500", "200:450"},
                                           std::vector<const char*>{"100:500", "200:500"}));

// Against the device: poly0 to poly4 are cleared and the fit's coefficients written in the
// tool's value text; poly5 is never touched. The start pixel is the device's own.
TEST_F(CliDevice, CalibrateWritesTheFitToTheDevice) {
    // The device's start pixel 12 is used because no --start-pixel is given. Poly2, poly4 and
    // poly5 are preset below to nonzero values, so clearing and leaving alone can both be seen.
    // The device echoes values with ".0".
    const auto emulator = startEmulator({QStringLiteral("--start-pixel"), QStringLiteral("12")});
    const QString port = emulator->ptyPath();
    ASSERT_EQ(sendText(port, QStringLiteral("poly2:5")), QStringLiteral("<poly2:5.0>"));
    ASSERT_EQ(sendText(port, QStringLiteral("poly4:3")), QStringLiteral("<poly4:3.0>"));
    ASSERT_EQ(sendText(port, QStringLiteral("poly5:7")), QStringLiteral("<poly5:7.0>"));

    const std::vector<const char*> points{"100:404.66", "2000:696.54"};
    QStringList arguments{QStringLiteral("calibrate"), QStringLiteral("--port"), port};
    for (const char* point : points)
        arguments << QStringLiteral("--point") << QString::fromUtf8(point);
    const CliProcess::Result result = CliProcess::run(arguments);
    ASSERT_TRUE(result.finished);
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonObject fit = jsonOf(result);
    EXPECT_EQ(fit.value(QStringLiteral("written")), QJsonValue(true));
    EXPECT_EQ(fit.value(QStringLiteral("order")).toInt(), 1);

    const std::optional<CalibrationModel::FitResult> expected =
        CalibrationModel::computeFit(tableOf(points), 12);
    ASSERT_TRUE(expected.has_value());
    const QJsonArray coefficients = fit.value(QStringLiteral("coefficients")).toArray();
    ASSERT_EQ(coefficients.size(), 2);
    EXPECT_EQ(coefficients[0].toDouble(), expected->coefficients[0]);
    EXPECT_EQ(coefficients[1].toDouble(), expected->coefficients[1]);
    // Start pixel 12 moves the line: a0 differs from the worked example's 389.45152.
    EXPECT_GT(std::abs(expected->coefficients[0] - 389.45152), 1.0);

    EXPECT_EQ(
        sendText(port, QStringLiteral("poly0?")),
        QStringLiteral("<poly0:%1>").arg(CalibrationModel::valueText(expected->coefficients[0])));
    EXPECT_EQ(
        sendText(port, QStringLiteral("poly1?")),
        QStringLiteral("<poly1:%1>").arg(CalibrationModel::valueText(expected->coefficients[1])));
    // Poly2 to poly4 are read back as 0.0 because the fit is only order 1, while poly5 keeps its
    // preset 7.0.
    EXPECT_EQ(sendText(port, QStringLiteral("poly2?")), QStringLiteral("<poly2:0.0>"));
    EXPECT_EQ(sendText(port, QStringLiteral("poly3?")), QStringLiteral("<poly3:0.0>"));
    EXPECT_EQ(sendText(port, QStringLiteral("poly4?")), QStringLiteral("<poly4:0.0>"));
    EXPECT_EQ(sendText(port, QStringLiteral("poly5?")), QStringLiteral("<poly5:7.0>"));
}

TEST_F(CliDevice, ADryRunAgainstTheDeviceWritesNothing) {
    const auto emulator = startEmulator();
    const QString port = emulator->ptyPath();
    // Poly0 is preset to 300 so that any write by the dry run would show.
    ASSERT_EQ(sendText(port, QStringLiteral("poly0:300")), QStringLiteral("<poly0:300.0>"));
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("calibrate"), QStringLiteral("--port"), port, QStringLiteral("--dry-run"),
         QStringLiteral("--point"), QStringLiteral("100:404.66"), QStringLiteral("--point"),
         QStringLiteral("2000:696.54")});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    EXPECT_EQ(jsonOf(result).value(QStringLiteral("written")), QJsonValue(false));
    EXPECT_EQ(sendText(port, QStringLiteral("poly0?")), QStringLiteral("<poly0:300.0>"));
}

TEST_F(CliDevice, RefusedPointsLeaveTheDeviceAlone) {
    const auto emulator = startEmulator();
    const QString port = emulator->ptyPath();
    // Poly1 is preset to 0.5; the refused fit must leave it as it was.
    ASSERT_EQ(sendText(port, QStringLiteral("poly1:0.5")), QStringLiteral("<poly1:0.5>"));
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("calibrate"), QStringLiteral("--port"), port, QStringLiteral("--point"),
         QStringLiteral("100:500"), QStringLiteral("--point"), QStringLiteral("200:450")});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.errors.endsWith(REFUSED + QLatin1Char('\n')));
    EXPECT_EQ(sendText(port, QStringLiteral("poly1?")), QStringLiteral("<poly1:0.5>"));
}

// A device that does not acknowledge one command, or vanishes during the write: status 1 and
// one line naming the step and what the device took.
TEST_F(CliDevice, AWriteThatStopsHalfWayNamesTheStep) {
    struct Case {
        const char* control;
        const char* message;
    };
    // The messages show the write order: poly0 to poly4 are cleared first, then the coefficients
    // are written from poly0. "silent poly1:" stops at the clearing of poly1. "vanish-at
    // poly0:389" lets all five clearings through and then drops the device at the write of a0,
    // whose value begins with 389.
    const Case cases[] = {
        {"silent poly1:",
         "poly1 was not acknowledged after the device took the clearing of poly0: its "
         "calibration is incomplete."},
        {"vanish-at poly0:389",
         "poly0 was not acknowledged after the device took the clearing of poly0, poly1, poly2, "
         "poly3, poly4: its calibration is incomplete."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const auto emulator = startEmulator();
        const QString port = emulator->ptyPath();
        ASSERT_TRUE(emulator->sendControl(c.control).startsWith("ok"));
        const CliProcess::Result result =
            CliProcess::run({QStringLiteral("calibrate"), QStringLiteral("--port"), port,
                             QStringLiteral("--point"), QStringLiteral("100:404.66"),
                             QStringLiteral("--point"), QStringLiteral("2000:696.54")});
        ASSERT_TRUE(result.finished);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
        const QStringList lines = result.errors.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        ASSERT_FALSE(lines.isEmpty());
        // Only the last error line is checked, and it must match exactly, port included.
        EXPECT_EQ(lines.last(), QStringLiteral("Writing the calibration to %1 failed: %2")
                                    .arg(port, QString::fromLatin1(c.message)));
    }
}

} // namespace
