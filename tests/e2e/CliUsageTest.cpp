// The command-line program's surface: help and version, and the usage errors that end with
// status 2 and one line naming the option at fault. None of these reaches a device.

#include "CliProcess.h"
#include "app/AppIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a path inside the QUORIX_FIXTURES folder. Here it is only used for
// peaks-five-columns.csv.
QString fixture(const QString& name) {
    return QDir(QProcessEnvironment::systemEnvironment().value(QStringLiteral("QUORIX_FIXTURES")))
        .filePath(name);
}

class CliUsage : public ::testing::Test {
protected:
    // A missing QUORIX_CLI stops every test in these suites before any process starts. The
    // temporary folder supplies OUT paths whose absence is checked afterwards.
    void SetUp() override {
        ASSERT_FALSE(CliProcess::programPath().isEmpty()) << "QUORIX_CLI names no program";
        ASSERT_TRUE(out.isValid());
    }
    QTemporaryDir out;
};

// Standard output must be exactly one line. It must equal AppIdentity's version and also the
// literal "1.3.1", so a change to either one fails here.
TEST_F(CliUsage, VersionIsTheApplicationsVersion) {
    const CliProcess::Result result = CliProcess::run({QStringLiteral("--version")});
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.output, AppIdentity::versionString() + QLatin1Char('\n'));
    EXPECT_EQ(result.output, QStringLiteral("1.3.1\n"));
}

// The parameter is the command text, split at spaces. The empty parameter stands for the program
// itself.
class CliHelp : public CliUsage, public ::testing::WithParamInterface<const char*> {};

// --help on the program and on every command: status 0, the usage on standard output, which
// names the command and every option the command takes.
TEST_P(CliHelp, PrintsTheUsage) {
    const QString command = QString::fromLatin1(GetParam());
    // SkipEmptyParts turns "" into no arguments, so the run is just --help, while "acquire"
    // becomes acquire --help.
    QStringList arguments = command.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    arguments << QStringLiteral("--help");
    const CliProcess::Result result = CliProcess::run(arguments);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0) << result.errors.toStdString();
    // Program help must begin with "Usage: quorix-spectroscopy-cli [--help]", and a command's help
    // with the program name followed by that command.
    const QString usage = command.isEmpty()
                              ? QStringLiteral("Usage: quorix-spectroscopy-cli [--help]")
                              : QStringLiteral("Usage: quorix-spectroscopy-cli ") + command;
    EXPECT_TRUE(result.output.startsWith(usage)) << result.output.toStdString();
    // Help goes only to standard output; any text on standard error fails the case.
    EXPECT_TRUE(result.errors.isEmpty()) << result.errors.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Commands, CliHelp,
                         ::testing::Values("", "ports", "acquire", "autoexpose", "send", "peaks",
                                           "smooth", "series", "calibrate"));

// Standard output on a full disk: the results are lost, so the run has failed, whatever the
// command did (status 1, or the command's own failure status), and standard error says why.
class CliResultsLost : public CliUsage, public ::testing::WithParamInterface<const char*> {};

// Skipped where /dev/full does not exist, because nothing else here produces the full-disk write
// error.
TEST_P(CliResultsLost, FailsAndSaysWhy) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full")))
        GTEST_SKIP() << "no /dev/full here";
    // Parameters are split at "|", and FIXTURE is replaced by the fixture's path, so
    // "peaks|FIXTURE" becomes peaks followed by that path.
    QStringList arguments = QString::fromLatin1(GetParam()).split(QLatin1Char('|'));
    arguments.replaceInStrings(QStringLiteral("FIXTURE"),
                               fixture(QStringLiteral("peaks-five-columns.csv")));
    // A bare QProcess is used because standard output must go to the /dev/full device, where every
    // write fails with ENOSPC. CliProcess always reads it through a pipe instead.
    QProcess process;
    process.setStandardOutputFile(QStringLiteral("/dev/full"));
    process.start(CliProcess::programPath(), arguments);
    ASSERT_TRUE(process.waitForFinished(60000)) << GetParam();
    // Every parameter must end with status 1 once output is lost, including --version and --help,
    // which end with 0 in the tests above.
    EXPECT_EQ(process.exitCode(), 1) << GetParam();
    EXPECT_TRUE(QString::fromUtf8(process.readAllStandardError())
                    .contains(QStringLiteral("The results could not be written to standard "
                                             "output: No space left on device")))
        << GetParam();
}

// Covers the two informational flags, a command that reads a file and a command that uses the
// simulated device.
INSTANTIATE_TEST_SUITE_P(Commands, CliResultsLost,
                         ::testing::Values("--version", "--help", "peaks|FIXTURE",
                                           "autoexpose|--simulated"));

// Each command must appear indented by two spaces and followed by a space, as a row of a command
// list. Being mentioned somewhere in the text is not enough.
TEST_F(CliUsage, ProgramHelpListsEveryCommand) {
    const CliProcess::Result result = CliProcess::run({QStringLiteral("--help")});
    for (const char* command :
         {"ports", "acquire", "autoexpose", "send", "peaks", "smooth", "series", "calibrate"})
        EXPECT_TRUE(result.output.contains(QStringLiteral("  %1 ").arg(QLatin1String(command))))
            << command;
}

TEST_F(CliUsage, AcquireHelpNamesEveryOption) {
    const CliProcess::Result result =
        CliProcess::run({QStringLiteral("acquire"), QStringLiteral("--help")});
    // Plain substring checks: each acquire option must appear somewhere in the help text.
    for (const char* option : {"--port", "--simulated", "--source", "--count", "--itime",
                               "--auto-itime", "--accumulation", "--averaging", "--trigger",
                               "--type", "--delay", "--background", "--reference", "--comment",
                               "--out", "--series-band", "--series-integral", "--series-out"})
        EXPECT_TRUE(result.output.contains(QLatin1String(option))) << option;
}

// One usage error: the argument list to run and the text that the single error line must contain.
struct UsageCase {
    const char* arguments; // split at "|"; "OUT" stands for a fresh folder, "FIXTURE" for a file
    const char* named;     // the option or argument the message must name
};

// Lets googletest print a failing parameter as its argument text rather than as the struct's raw
// bytes.
void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.arguments;
}

class CliUsageError : public CliUsage, public ::testing::WithParamInterface<UsageCase> {};

// Status 2, exactly one line on standard error naming the option, nothing on standard output,
// and nothing written.
TEST_P(CliUsageError, EndsWithStatusTwoNamingTheOption) {
    // OUT becomes out/spectra, a path that does not exist yet, so the final check can show that no
    // run created it.
    QStringList arguments;
    for (const QString& part : QString::fromUtf8(GetParam().arguments).split(QLatin1Char('|'))) {
        if (part == QLatin1String("OUT"))
            arguments << out.filePath(QStringLiteral("spectra"));
        else if (part == QLatin1String("FIXTURE"))
            arguments << fixture(QStringLiteral("peaks-five-columns.csv"));
        else
            arguments << part;
    }
    const CliProcess::Result result = CliProcess::run(arguments);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 2) << result.errors.toStdString();
    EXPECT_TRUE(result.output.isEmpty()) << result.output.toStdString();
    ASSERT_TRUE(result.errors.endsWith(QLatin1Char('\n'))) << result.errors.toStdString();
    // Exactly one newline, and it is the last character, so standard error holds exactly one line.
    EXPECT_EQ(result.errors.count(QLatin1Char('\n')), 1) << result.errors.toStdString();
    EXPECT_TRUE(result.errors.contains(QString::fromUtf8(GetParam().named)))
        << result.errors.toStdString();
    // No case may create the output folder, not even those that pass OUT as --out or --series-out.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("spectra"))));
}

// Some expected names are values rather than options: "--auto-itime|bright" must name "bright",
// and stray words such as "extra" name themselves. A trailing "|" passes an empty argument, so
// "send|--port|/dev/null|" must name TEXT. calibrate without a port names --port, names --dry-run
// when only --start-pixel is added, and names --start-pixel when it comes together with --port.
INSTANTIATE_TEST_SUITE_P(
    Cases, CliUsageError,
    ::testing::Values(
        UsageCase{"frobnicate", "frobnicate"}, UsageCase{"--frobnicate", "--frobnicate"},
        UsageCase{"acquire|--simulated|--out|OUT|--frobnicate", "--frobnicate"},
        UsageCase{"acquire|--simulated", "--out"}, UsageCase{"acquire|--out|OUT", "--port"},
        UsageCase{"acquire|--simulated|--port|/dev/null|--out|OUT", "--simulated"},
        UsageCase{"acquire|--simulated|--out|OUT|--count", "--count"},
        UsageCase{"acquire|--simulated|--out|OUT|--count|0", "--count"},
        UsageCase{"acquire|--simulated|--out|OUT|--count|two", "--count"},
        UsageCase{"acquire|--simulated|--out|OUT|--count|1.5", "--count"},
        UsageCase{"acquire|--simulated|--out|OUT|--itime|0.04", "--itime"},
        UsageCase{"acquire|--simulated|--out|OUT|--itime|10000.5", "--itime"},
        UsageCase{"acquire|--simulated|--out|OUT|--itime|nan", "--itime"},
        UsageCase{"acquire|--simulated|--out|OUT|--accumulation|0", "--accumulation"},
        UsageCase{"acquire|--simulated|--out|OUT|--accumulation|21", "--accumulation"},
        UsageCase{"acquire|--simulated|--out|OUT|--averaging|100", "--averaging"},
        UsageCase{"acquire|--simulated|--out|OUT|--trigger|Sometimes", "--trigger"},
        UsageCase{"acquire|--simulated|--out|OUT|--type|Colour", "--type"},
        UsageCase{"acquire|--simulated|--out|OUT|--delay|0.5", "--delay"},
        UsageCase{"acquire|--simulated|--out|OUT|--delay|-1", "--delay"},
        UsageCase{"acquire|--simulated|--out|OUT|--trigger|External|--delay|2", "--delay"},
        UsageCase{"acquire|--simulated|--out|OUT|--source|neon", "--source"},
        UsageCase{"acquire|--port|/dev/null|--out|OUT|--source|gaussian", "--source"},
        UsageCase{"acquire|--simulated|--out|OUT|extra", "extra"},
        UsageCase{"acquire|--simulated|--out|OUT|--auto-itime|5", "--auto-itime"},
        UsageCase{"acquire|--simulated|--out|OUT|--auto-itime|120", "--auto-itime"},
        UsageCase{"acquire|--simulated|--out|OUT|--auto-itime|bright", "bright"},
        UsageCase{"autoexpose", "--port"},
        UsageCase{"autoexpose|--simulated|--target|96", "--target"},
        UsageCase{"autoexpose|--simulated|--target", "--target"},
        UsageCase{"autoexpose|--simulated|--itime|0", "--itime"},
        UsageCase{"autoexpose|--simulated|extra", "extra"}, UsageCase{"send|itime?", "--port"},
        UsageCase{"send|--port|/dev/null", "TEXT"}, UsageCase{"send|--port|/dev/null|", "TEXT"},
        UsageCase{"peaks", "FILE"}, UsageCase{"peaks|FIXTURE|--height|high", "--height"},
        UsageCase{"peaks|FIXTURE|--prominence|inf", "--prominence"},
        UsageCase{"peaks|FIXTURE|--width", "--width"},
        UsageCase{"smooth|FIXTURE|--points|5|--out|OUT", "--order"},
        UsageCase{"acquire|--simulated|--out|OUT|--series-band|546.1:2", "--series-out"},
        UsageCase{"acquire|--simulated|--out|OUT|--series-out|OUT", "--series-band"},
        UsageCase{"acquire|--simulated|--out|OUT|--series-band|546.1|--series-out|OUT",
                  "--series-band"},
        UsageCase{"acquire|--simulated|--out|OUT|--series-band|546.1:2|--series-out|",
                  "--series-out"},
        UsageCase{"acquire|--simulated|--out|OUT|--overwrite", "--overwrite"},
        UsageCase{"series|FIXTURE", "--band"}, UsageCase{"series|--band|546.1:2", "FILE"},
        UsageCase{"series|FIXTURE|--band|peak:546.1:0", "--band"},
        UsageCase{"series|FIXTURE|--band|546.1:2|--out|", "--out"},
        UsageCase{"smooth|FIXTURE|--points|5|--order|0|--out|OUT", "--order"},
        UsageCase{"smooth|FIXTURE|--points|5|--order|5|--out|OUT", "--order"},
        UsageCase{"smooth|FIXTURE|--points|11|--order|2|--out|OUT", "--points"},
        UsageCase{"smooth|FIXTURE|--points|5|--order|2", "--out"},
        UsageCase{"calibrate|--start-pixel|0|--dry-run", "--point"},
        UsageCase{"calibrate|--point|100|--start-pixel|0|--dry-run", "--point"},
        UsageCase{"calibrate|--point|100:abc|--start-pixel|0|--dry-run", "--point"},
        UsageCase{"calibrate|--point|-1:400|--start-pixel|0|--dry-run", "--point"},
        UsageCase{"calibrate|--point|100:404.66|--point|2000:696.54", "--port"},
        UsageCase{"calibrate|--lamp|sodium|FIXTURE|--start-pixel|0|--dry-run", "--lamp"},
        UsageCase{"calibrate|--lamp|neon|--start-pixel|0|--dry-run", "FILE"},
        UsageCase{"calibrate|--lamp|neon|FIXTURE|--point|100:404.66|--start-pixel|0|--dry-run",
                  "--point"},
        UsageCase{"calibrate|--lamp|neon|FIXTURE", "--port"},
        UsageCase{"calibrate|--point|100:404.66|--point|2000:696.54|--start-pixel|0", "--dry-run"},
        UsageCase{"calibrate|--point|100:404.66|--point|2000:696.54|--start-pixel|-3|--dry-run",
                  "--start-pixel"},
        UsageCase{"calibrate|--point|100:404.66|--port|/dev/null|--start-pixel|0|--dry-run",
                  "--start-pixel"},
        UsageCase{"ports|extra", "extra"}));

} // namespace
