/*
 * Tests DeviceCommands in both directions: command() turning a name and an optional value into the
 * bytes sent to the device, and getNameValue() reading a name and a value back out of a reply.
 * Each table row runs as its own parameterised case. One further test opens LogFile on a temporary
 * file and checks that a refused query writes two error lines.
 */
#include "protocol/DeviceCommands.h"
#include "app/LogFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using DeviceCommands::command;
using DeviceCommands::CommandValue;
using DeviceCommands::getNameValue;

namespace {

// One encoding case: the name and value passed to command(), and the exact bytes expected, where
// nullptr means command() must return no value.
struct EncodeCase {
    const char* name;
    CommandValue value;
    const char* bytes; // nullptr: refused
};

class Encode : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(Encode, BuildsCommandBytes) {
    const auto& c = GetParam();
    const auto encoded = command(QString::fromUtf8(c.name), c.value);
    if (c.bytes == nullptr) {
        EXPECT_FALSE(encoded.has_value());
    } else {
        // ASSERT rather than EXPECT, so an empty result stops the case before it is dereferenced
        // on the next line.
        ASSERT_TRUE(encoded.has_value());
        EXPECT_EQ(*encoded, QByteArray(c.bytes));
    }
}

// The rows fix the encoding rules. A set lowercases its name ("ITIME", 5 gives "<itime:5>"), but
// the upper-case query "ITIME?" is refused. A bare "x" ignores any value. Whole doubles keep ".0"
// (100000.0), and very small or large ones switch to exponent form (0.00005 gives "5e-05", 1e16
// gives "1e+16"). -0.0 keeps its sign.
INSTANTIATE_TEST_SUITE_P(
    Cases, Encode,
    ::testing::Values(
        EncodeCase{"itime?", {}, "<itime?>"}, EncodeCase{"ITIME?", {}, nullptr},
        EncodeCase{"ITIME", 5, "<itime:5>"}, EncodeCase{"itime", 100000.0, "<itime:100000.0>"},
        EncodeCase{"poly1", 0.00005, "<poly1:5e-05>"},
        EncodeCase{"poly3", 1.234567e-05, "<poly3:1.234567e-05>"}, EncodeCase{"x", {}, "x"},
        EncodeCase{"x", 3, "x"}, EncodeCase{"X", {}, "x"},
        EncodeCase{"resetwavcal", 1, "<resetwavcal:1>"}, EncodeCase{"read", 1, "<read:1>"},
        EncodeCase{"roll", 0, "<roll:0>"}, EncodeCase{"ext", 1, "<ext:1>"},
        EncodeCase{"corr@1050?", {}, "<corr@1050?>"}, EncodeCase{"gain?", {}, "<gain?>"},
        EncodeCase{"led?", {}, nullptr}, EncodeCase{"led", "ON", "<led:on>"},
        EncodeCase{"device", {}, "<device>"}, EncodeCase{"startpixel?", {}, "<startpixel?>"},
        EncodeCase{"itime", -0.0, "<itime:-0.0>"}, EncodeCase{"itime", 1e16, "<itime:1e+16>"}));

TEST(EncodeLogging, RefusedQueryLogsBothErrors) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("commands.log"));
    ASSERT_TRUE(LogFile::open(path));
    EXPECT_FALSE(command(QStringLiteral("led?")).has_value());
    LogFile::close();

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_GE(lines.size(), 2);
    // Only the line endings are compared, so whatever the logger writes before " -
    // util.DeviceCommands" is not part of the check.
    EXPECT_TRUE(lines[0].endsWith(" - util.DeviceCommands - ERROR - Cannot query led?"))
        << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith(" - util.DeviceCommands - ERROR - Validation Error"))
        << lines[1].constData();
}

// One parsing case: when found is false, getNameValue() must return no value and the remaining
// fields go unchecked.
struct ParseCase {
    const char* text;
    bool found;
    const char* name;
    const char* value;
    bool hasValue;
};

class Parse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(Parse, ReadsNameAndValue) {
    const auto& c = GetParam();
    const auto parsed = getNameValue(QString::fromUtf8(c.text));
    ASSERT_EQ(parsed.has_value(), c.found);
    if (!c.found)
        return;
    EXPECT_EQ(parsed->name, QString::fromUtf8(c.name));
    EXPECT_EQ(parsed->value, QString::fromUtf8(c.value));
    EXPECT_EQ(parsed->hasValue, c.hasValue);
}

// The rows show the edges. "b'<read:1>'" is unwrapped to read and 1. "<led:>" has hasValue true
// with an empty value. "<wavs?>" parses but "<corr@320?>" does not. "x" parses but "xx" does not,
// and a blank inside a value, missing brackets or empty text all give nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, Parse,
    ::testing::Values(
        ParseCase{"<poly3:-1.5e-05>", true, "poly3", "-1.5e-05", true},
        ParseCase{"<itime:100000.0>", true, "itime", "100000.0", true},
        ParseCase{"<wavs?>", true, "wavs?", "", false},
        ParseCase{"<corr@320?>", false, "", "", false}, ParseCase{"x", true, "x", "", false},
        ParseCase{"xx", false, "", "", false}, ParseCase{"b'<read:1>'", true, "read", "1", true},
        ParseCase{"<led:>", true, "led", "", true}, ParseCase{"<led:o n>", false, "", "", false},
        ParseCase{"itime:5", false, "", "", false}, ParseCase{"", false, "", "", false}));

} // namespace
