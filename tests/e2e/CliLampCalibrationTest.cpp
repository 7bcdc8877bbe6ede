// "calibrate --lamp" end to end: a lamp spectrum taken from the device emulator, whose lines are
// drawn through a true cubic calibration while it answers "<wavs?>" with another (shifted,
// stretched) one, is calibrated against the lamp's table and written to the device.

#include "CliProcess.h"
#include "numeric/GuidedCalibration.h"
#include "support/EmulatorProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

// Frame indices run from 0 to PIXELS - 1, so M = 3693 is the last index and t = i / M spans 0 to 1
// across the detector.
constexpr int PIXELS = 3694;
constexpr double M = PIXELS - 1;

// Resolves a lamp key such as "neon" to its line table, a path relative to the QUORIX_FIXTURES
// folder; if that variable is unset, QDir of an empty string stands for the current directory.
QString lampFile(const QString& key) {
    return QDir(QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUORIX_FIXTURES")))
        .filePath(QStringLiteral("../../resources/data/lamp-lines/%1.csv").arg(key));
}

// The true calibration: the emulator's answered quadratic s·(320 + 690 t + 40 t²) + d, bent by
// e·u³ (t = i / M, u = 2t - 1), as the coefficients of a cubic in the frame index i.
struct Truth {
    // s scales the answered quadratic and d shifts it, both in nm. e is the size of the cubic
    // bend, which is zero at the detector's middle and ±e at its two ends.
    double s, d, e;
    // Expands the bend as u³ = 8i³/M³ - 12i²/M² + 6i/M - 1, so e adds -e, 6e/M, -12e/M² and 8e/M³
    // to the four terms, constant first. For {1.01, 5, 0.3} the value at i = 0 is 323.2 + 5 - 0.3
    // = 327.9 nm, and at i = M it is 1.01·1050 + 5 + 0.3 = 1065.8 nm.
    std::vector<double> coefficients() const {
        return {320.0 * s + d - e, 690.0 * s / M + 6.0 * e / M,
                40.0 * s / (M * M) - 12.0 * e / (M * M), 8.0 * e / (M * M * M)};
    }
    // Rebuilds the coefficients on each call. This is the reference that recoveredRms compares the
    // fitted calibration against.
    double at(double i) const { return GuidedCalibration::evaluate(coefficients(), i); }
};

class CliLampCalibration : public ::testing::Test {
protected:
    // Both program paths must be set. A fatal assertion in SetUp keeps the test body from running
    // at all.
    void SetUp() override {
        ASSERT_FALSE(CliProcess::programPath().isEmpty()) << "QUORIX_CLI names no program";
        ASSERT_FALSE(EmulatorProcess::programPath().isEmpty()) << "QUORIX_EMULATOR is not set";
        // The folder must exist before XDG_CONFIG_HOME points into it. The variable is set in this
        // process, so every CLI child started later inherits it and keeps its history inside the
        // test folder.
        ASSERT_TRUE(folder.isValid());
        // The history goes beside the settings: into this test's own folder.
        qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toUtf8());
    }

    // Hands the truth to the emulator as the calibration its lamp lines are drawn through. Each
    // coefficient is printed with 17 significant digits so the double is carried over exactly. The
    // width, noise and amplitude options are the same in every test here.
    void startEmulator(const QString& key, const Truth& truth) {
        QStringList calibration;
        for (double c : truth.coefficients())
            calibration << QString::number(c, 'g', 17);
        emulator = std::make_unique<EmulatorProcess>(QStringList{
            QStringLiteral("--lamp"), lampFile(key), QStringLiteral("--lamp-calibration"),
            calibration.join(QLatin1Char(',')), QStringLiteral("--line-width"),
            QStringLiteral("2:4"), QStringLiteral("--noise"), QStringLiteral("40"),
            QStringLiteral("--amplitude"), QStringLiteral("40000")});
        // A fatal assertion in this void helper returns only from the helper, so the calling test
        // body keeps running afterwards.
        ASSERT_TRUE(emulator->isRunning()) << emulator->errorString().toStdString();
    }

    // One spectrum of the lamp, as a file.
    QString takeSpectrum() {
        // Runs acquire against the emulator's port and returns the first line the program printed.
        // If there is no output, value(0) gives an empty string, which the callers assert against.
        const CliProcess::Result taken = CliProcess::run(
            {QStringLiteral("acquire"), QStringLiteral("--port"), emulator->ptyPath(),
             QStringLiteral("--out"), folder.filePath(QStringLiteral("spectra"))});
        EXPECT_EQ(taken.exitCode, 0) << taken.errors.toStdString();
        return taken.lines.value(0);
    }

    // Root-mean-square difference between the fitted coefficients in the JSON and the truth. It is
    // sampled at each whole frame index from the first entry of "lines" to the last, so the curve
    // beyond the outer lines is not scored.
    static double recoveredRms(const QJsonObject& json, const Truth& truth) {
        std::vector<double> coefficients;
        for (const QJsonValue& c : json.value(QStringLiteral("coefficients")).toArray())
            coefficients.push_back(c.toDouble());
        const QJsonArray lines = json.value(QStringLiteral("lines")).toArray();
        const double first = lines.first().toObject().value(QStringLiteral("pixel")).toDouble();
        const double last = lines.last().toObject().value(QStringLiteral("pixel")).toDouble();
        double squared = 0.0;
        // Example: outer lines at pixels 120.4 and 3500.0 give indices ceil(119.4) = 120 through
        // 3499, so count ends at 3380. Count rises together with i in the loop header.
        int count = 0;
        // Table pixel p is frame index p - 1, device pixel p - 1 (start pixel 0).
        for (int i = static_cast<int>(std::ceil(first - 1)); i <= static_cast<int>(last - 1);
             ++i, ++count) {
            // Both sides are evaluated from constant-first coefficient lists, the same order
            // Truth::coefficients produces.
            const double error = GuidedCalibration::evaluate(coefficients, i) - truth.at(i);
            squared += error * error;
        }
        return std::sqrt(squared / count);
    }

    // Each test gets its own folder. The spectra, the config history and the dark file all go here
    // and are removed with the fixture.
    QTemporaryDir folder;
    // In the loop, assigning a new emulator constructs the next EmulatorProcess first and destroys
    // the previous object afterwards.
    std::unique_ptr<EmulatorProcess> emulator;
};

// Three lamps, each with its own scale, shift and bend, share one fixture folder. So the history
// file must end up with exactly three records, one per successful write.
TEST_F(CliLampCalibration, RecoversTheTrueCalibrationAndWritesIt) {
    const struct {
        const char* key;
        const char* name;
        Truth truth;
    } cases[] = {
        {"mercury-argon", "Mercury-Argon", {1.01, 5.0, 0.3}},
        {"neon", "Neon", {0.99, -5.0, -0.3}},
        {"krypton", "Krypton", {1.01, -5.0, 0.2}},
    };
    for (const auto& c : cases) {
        // Tags every failure below with the lamp key so the failing case can be told apart.
        SCOPED_TRACE(c.key);
        startEmulator(QString::fromLatin1(c.key), c.truth);
        const QString spectrum = takeSpectrum();
        ASSERT_FALSE(spectrum.isEmpty());
        const CliProcess::Result result = CliProcess::run(
            {QStringLiteral("calibrate"), QStringLiteral("--lamp"), QString::fromLatin1(c.key),
             spectrum, QStringLiteral("--port"), emulator->ptyPath()});
        ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
        const QJsonObject json = QJsonDocument::fromJson(result.lines.value(0).toUtf8()).object();
        // The JSON names the lamp by its display name, not by the key given on the command line.
        EXPECT_EQ(json.value(QStringLiteral("lamp")).toString(), QString::fromLatin1(c.name));
        EXPECT_TRUE(json.value(QStringLiteral("written")).toBool());
        EXPECT_GE(json.value(QStringLiteral("lines")).toArray().size(), 8);
        // rms is the fit's own reported spread, while recoveredRms scores the fitted curve against
        // the known truth between the outer lines. Each must be at most 0.05.
        EXPECT_LE(json.value(QStringLiteral("rms")).toDouble(), 0.05);
        EXPECT_LE(recoveredRms(json, c.truth), 0.05);
        // The device holds the coefficients printed.
        const QJsonArray coefficients = json.value(QStringLiteral("coefficients")).toArray();
        const CliProcess::Result poly1 =
            CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"), emulator->ptyPath(),
                             QStringLiteral("poly1?")});
        ASSERT_EQ(poly1.exitCode, 0);
        const QString answer = poly1.lines.value(0);
        // The reply has the form "<poly1:VALUE>". mid(7, size - 8) drops the 7-character prefix
        // and the closing ">": "<poly1:0.5>" has size 11, so mid(7, 3) gives "0.5". Only the
        // linear coefficient is compared.
        EXPECT_NEAR(answer.mid(7, answer.size() - 8).toDouble(), coefficients[1].toDouble(), 1e-12)
            << answer.toStdString();
    }
    // Each write is in the history beside the settings, with the lamp.
    QFile history(folder.filePath(QStringLiteral("config/Quorix/Spectroscopy calibrations.jsonl")));
    ASSERT_TRUE(history.open(QIODevice::ReadOnly)) << history.fileName().toStdString();
    // trimmed() drops the final newline, so split yields one entry per record and no trailing
    // empty one.
    const QList<QByteArray> lines = history.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const QJsonObject last = QJsonDocument::fromJson(lines.last()).object();
    EXPECT_EQ(last.value(QStringLiteral("lamp")).toString(), QStringLiteral("Krypton"));
    EXPECT_TRUE(last.value(QStringLiteral("device"))
                    .toString()
                    .startsWith(QStringLiteral("Quorix Spectrometer (")));
    // The last record must hold five "before" values and at least as many points as the 8 lines
    // required above.
    EXPECT_EQ(last.value(QStringLiteral("before")).toArray().size(), 5);
    EXPECT_GE(last.value(QStringLiteral("points")).toArray().size(), 8);
}

// A realistic spectrometer (0.224 -> 0.174 nm per pixel) whose current calibration is 18 nm off
// and 3.1 % short: found, fitted freely, and right within the uncertainty it states. The same
// spectrum said to be xenon's is refused, and nothing is written.
TEST_F(CliLampCalibration, ARealisticLawFarOffIsRecoveredAndAWrongLampRefused) {
    // A constant-first cubic starting at 320 nm. Its dispersion 0.224 + 2·c2·i + 3·c3·i² is 0.224
    // at i = 0 and about 0.224 - 0.05 + 0.0008 ≈ 0.175 at i = M.
    const std::vector<double> truth{320.0, 0.224, -0.05 / (2.0 * M), 2e-11};
    // The midpoint of the wavelength range: truth(0) = 320 and truth(M) ≈ 1055.9, so middle ≈
    // 688.0 nm.
    const double middle =
        (GuidedCalibration::evaluate(truth, 0) + GuidedCalibration::evaluate(truth, M)) / 2.0;
    const double stretch = -0.031;
    std::vector<double> answered;
    for (double c : truth)
        answered.push_back((1.0 + stretch) * c);
    // Scaling each coefficient by 0.969 and then adding 18 - stretch·middle gives answered(i) =
    // truth(i) + stretch·(truth(i) - middle) + 18. That is exactly 18 nm off at the middle
    // wavelength, and at i = 0 about 320 + 0.031·368 + 18 ≈ 349.4 nm.
    answered[0] += 18.0 - stretch * middle;
    const auto join = [](const std::vector<double>& c) {
        QStringList texts;
        for (double value : c)
            texts << QString::number(value, 'g', 17);
        return texts.join(QLatin1Char(','));
    };
    // Unlike startEmulator, this passes both calibrations: lines are drawn through truth, while
    // --wavelength-calibration carries the offset, stretched one.
    emulator = std::make_unique<EmulatorProcess>(QStringList{
        QStringLiteral("--lamp"), lampFile(QStringLiteral("mercury-argon")),
        QStringLiteral("--lamp-calibration"), join(truth),
        QStringLiteral("--wavelength-calibration"), join(answered), QStringLiteral("--line-width"),
        QStringLiteral("2:4"), QStringLiteral("--noise"), QStringLiteral("40"),
        QStringLiteral("--amplitude"), QStringLiteral("40000")});
    ASSERT_TRUE(emulator->isRunning()) << emulator->errorString().toStdString();
    const QString spectrum = takeSpectrum();
    ASSERT_FALSE(spectrum.isEmpty());

    // Xenon is tried first, so the refusal is checked while the device's coefficients are still
    // untouched.
    const CliProcess::Result wrong = CliProcess::run(
        {QStringLiteral("calibrate"), QStringLiteral("--lamp"), QStringLiteral("xenon"), spectrum,
         QStringLiteral("--port"), emulator->ptyPath()});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.lines.isEmpty());
    EXPECT_TRUE(wrong.errors.contains(QStringLiteral("These lines do not match the Xenon lamp (")))
        << wrong.errors.toStdString();
    // poly0? still answering 0.0 shows that the refused run wrote nothing to the device.
    const CliProcess::Result untouched =
        CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"), emulator->ptyPath(),
                         QStringLiteral("poly0?")});
    EXPECT_EQ(untouched.lines.value(0), QStringLiteral("<poly0:0.0>"));

    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("calibrate"), QStringLiteral("--lamp"), QStringLiteral("mercury-argon"),
         spectrum, QStringLiteral("--port"), emulator->ptyPath()});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(result.lines.value(0).toUtf8()).object();
    EXPECT_TRUE(json.value(QStringLiteral("written")).toBool());
    EXPECT_GT(json.value(QStringLiteral("dof")).toInt(), 5);
    // The stated uncertainty must bound the real error. The worst absolute difference over all
    // 3694 pixels, including those beyond the outer lines, may not exceed it.
    const double uncertainty = json.value(QStringLiteral("uncertainty_nm")).toDouble();
    std::vector<double> coefficients;
    for (const QJsonValue& c : json.value(QStringLiteral("coefficients")).toArray())
        coefficients.push_back(c.toDouble());
    double worst = 0.0;
    for (int i = 0; i < PIXELS; ++i)
        worst = std::max(worst, std::abs(GuidedCalibration::evaluate(coefficients, i) -
                                         GuidedCalibration::evaluate(truth, i)));
    EXPECT_GT(uncertainty, 0.0);
    EXPECT_LE(worst, uncertainty);
}

TEST_F(CliLampCalibration, TooFewLinesFailWithoutWriting) {
    // {1, 0, 0} is the answered quadratic itself: unscaled, unshifted and unbent.
    startEmulator(QStringLiteral("neon"), {1.0, 0.0, 0.0});
    const QString spectrum = takeSpectrum();
    ASSERT_FALSE(spectrum.isEmpty());
    // A dark spectrum: no line at all.
    QFile dark(spectrum);
    ASSERT_TRUE(dark.open(QIODevice::ReadOnly));
    QList<QByteArray> rows = dark.readAll().split('\n');
    dark.close();
    // Starting at row 2 leaves the first two rows as they are. Each later row with at least two
    // cells gets 1000.0 in its second column, which flattens the signal. Rows with a single cell,
    // such as the empty text after a final newline, are left unchanged.
    for (int r = 2; r < rows.size(); ++r) {
        QList<QByteArray> cells = rows[r].split(',');
        if (cells.size() > 1)
            cells[1] = "1000.0";
        rows[r] = cells.join(',');
    }
    const QString darkPath = folder.filePath(QStringLiteral("dark.csv"));
    QFile out(darkPath);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Written under a new name so the acquired spectrum stays intact.
    out.write(rows.join('\n'));
    out.close();

    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("calibrate"), QStringLiteral("--lamp"), QStringLiteral("neon"), darkPath,
         QStringLiteral("--port"), emulator->ptyPath()});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.lines.isEmpty());
    // Only the last line of standard error is compared, so other lines may come before it.
    EXPECT_EQ(result.errors.trimmed().split(QLatin1Char('\n')).last(),
              QStringLiteral("No lines of Neon matched: at least 2 are needed for a fit"));
    EXPECT_FALSE(QFile::exists(
        folder.filePath(QStringLiteral("config/Quorix/Spectroscopy calibrations.jsonl"))));
    // Nothing was written: the device answers its coefficients as before (zero).
    const CliProcess::Result poly0 =
        CliProcess::run({QStringLiteral("send"), QStringLiteral("--port"), emulator->ptyPath(),
                         QStringLiteral("poly0?")});
    EXPECT_EQ(poly0.lines.value(0), QStringLiteral("<poly0:0.0>"));
}

// No --port is given, so --start-pixel 0 and --dry-run let the fit work from the file alone. The
// lamp is named "Argon", while the emulator was started with the key "argon".
TEST_F(CliLampCalibration, ADryRunPrintsTheLinesAndWritesNothing) {
    startEmulator(QStringLiteral("argon"), {1.0, 3.0, 0.0});
    const QString spectrum = takeSpectrum();
    const CliProcess::Result result = CliProcess::run(
        {QStringLiteral("calibrate"), QStringLiteral("--lamp"), QStringLiteral("Argon"), spectrum,
         QStringLiteral("--start-pixel"), QStringLiteral("0"), QStringLiteral("--dry-run")});
    ASSERT_EQ(result.exitCode, 0) << result.errors.toStdString();
    const QJsonObject json = QJsonDocument::fromJson(result.lines.value(0).toUtf8()).object();
    EXPECT_FALSE(json.value(QStringLiteral("written")).toBool());
    const QJsonArray lines = json.value(QStringLiteral("lines")).toArray();
    ASSERT_GE(lines.size(), 10);
    for (const QJsonValue& line : lines) {
        const QJsonObject object = line.toObject();
        // Every reported line must carry all five fields, whether or not it was used in the fit.
        for (const char* key : {"pixel", "wavelength", "residual", "outlier", "used"})
            EXPECT_TRUE(object.contains(QLatin1String(key))) << key;
    }
    // {1, 3, 0} is the answered quadratic shifted by 3 nm. Start pixel 0 matches the
    // pixel-to-index mapping in recoveredRms.
    EXPECT_LE(recoveredRms(json, {1.0, 3.0, 0.0}), 0.05);
    EXPECT_FALSE(QFile::exists(
        folder.filePath(QStringLiteral("config/Quorix/Spectroscopy calibrations.jsonl"))));
}

} // namespace
