/*
 * Tests reading release version numbers, from plain text and from the raw bytes of a published
 * version file, and ordering them. parse trims white space, drops leading zeros and turns the
 * various spellings of pre-release, post-release and development suffixes into one form, which
 * toString gives back; any other text gives no value. fromVersionFile must first work out the
 * encoding, either UTF-8 or UTF-16 in either byte order with or without a mark, and it accepts a
 * few decorations that parse refuses. compare and the operators must agree in both directions for
 * every pair.
 */
#include "app/ReleaseVersion.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

// --- reading a version number --------------------------------------------------------------------

struct ParseCase {
    const char* text;
    const char* normalised; // nullptr: not a version
};

// Prints the input in quotes, so a failing case names the string that was parsed.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class ParseVersion : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseVersion, GivesTheNormalisedTextOrNothing) {
    const auto version = ReleaseVersion::parse(QString::fromUtf8(GetParam().text));
    if (GetParam().normalised == nullptr) {
        // gtest builds the streamed message only when the check fails, which is when a version was
        // read, and it then shows what was wrongly accepted.
        EXPECT_FALSE(version.has_value()) << version->toString().toStdString();
    } else {
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->toString().toStdString(), GetParam().normalised);
    }
}

// Normalisation examples: 01.04.00 becomes 1.4.0; c and preview become rc, alpha a, beta b, rev
// post; a missing suffix number becomes 0; post and dev are written after a dot. Refused: dangling
// or doubled dots, a local part after +, a leading v, dashes, two pre-release suffixes, dev before
// post, and a component too large to hold.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseVersion,
    ::testing::Values(ParseCase{"1.4.0", "1.4.0"}, ParseCase{"1.4", "1.4"}, ParseCase{"7", "7"},
                      ParseCase{" 1.4.0 \r\n", "1.4.0"}, ParseCase{"01.04.00", "1.4.0"},
                      ParseCase{"1.10.2", "1.10.2"},
                      // Suffixes, their spellings and separators.
                      ParseCase{"1.4.0rc1", "1.4.0rc1"}, ParseCase{"1.4.0RC1", "1.4.0rc1"},
                      ParseCase{"1.4.0-rc.1", "1.4.0rc1"}, ParseCase{"1.4.0c2", "1.4.0rc2"},
                      ParseCase{"1.4.0preview3", "1.4.0rc3"}, ParseCase{"1.4.0a1", "1.4.0a1"},
                      ParseCase{"1.4.0alpha", "1.4.0a0"}, ParseCase{"1.4.0.beta_2", "1.4.0b2"},
                      ParseCase{"1.3.1.post1", "1.3.1.post1"},
                      ParseCase{"1.3.1-rev2", "1.3.1.post2"},
                      ParseCase{"1.3.1.post", "1.3.1.post0"}, ParseCase{"1.4.0.dev3", "1.4.0.dev3"},
                      ParseCase{"1.4.0a2.dev1", "1.4.0a2.dev1"},
                      ParseCase{"1.4.0rc1.post2.dev3", "1.4.0rc1.post2.dev3"},
                      // Not versions.
                      ParseCase{"", nullptr}, ParseCase{"   ", nullptr}, ParseCase{"1.", nullptr},
                      ParseCase{".1", nullptr}, ParseCase{"1..4", nullptr},
                      ParseCase{"abc", nullptr}, ParseCase{"1.4.0+local", nullptr},
                      ParseCase{"1.4 0", nullptr}, ParseCase{"1.4.0rc1a1", nullptr},
                      ParseCase{"1.4.0.dev1.post1", nullptr}, ParseCase{"v1.4.0", nullptr},
                      ParseCase{"1-4-0", nullptr}, ParseCase{"<html>Not Found</html>", nullptr},
                      ParseCase{"1.99999999999999999999999", nullptr}));

// --- ordering ------------------------------------------------------------------------------------

struct OrderCase {
    const char* lower;
    const char* higher; // equal to `lower` when `equal`
    // When set, the two texts must compare equal both ways; otherwise lower must be strictly below
    // higher.
    bool equal;
};

void PrintTo(const OrderCase& c, std::ostream* os) {
    *os << c.lower << (c.equal ? " == " : " < ") << c.higher;
}

class VersionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(VersionOrder, OrdersBothWays) {
    const auto a = ReleaseVersion::parse(QString::fromUtf8(GetParam().lower));
    const auto b = ReleaseVersion::parse(QString::fromUtf8(GetParam().higher));
    // Ordering is only checked between texts that both parse.
    ASSERT_TRUE(a && b);
    if (GetParam().equal) {
        // Each relation is checked in both directions, so an asymmetric compare, or an operator
        // that disagrees with compare, fails.
        EXPECT_EQ(a->compare(*b), 0);
        EXPECT_EQ(b->compare(*a), 0);
        EXPECT_TRUE(*a == *b);
        EXPECT_FALSE(*a < *b || *b < *a);
    } else {
        EXPECT_LT(a->compare(*b), 0);
        EXPECT_GT(b->compare(*a), 0);
        EXPECT_TRUE(*a < *b);
        EXPECT_TRUE(*b > *a);
        EXPECT_FALSE(*a == *b);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VersionOrder,
    ::testing::Values(
        OrderCase{"1.3.1", "1.4.0", false}, OrderCase{"1.3.1", "1.3.2", false},
        OrderCase{"1.9", "1.10", false}, OrderCase{"1.99.99", "2", false},
        OrderCase{"1.4", "1.4.0", true}, OrderCase{"1.4.0.0", "1.4", true},
        OrderCase{"1.4.0rc1", "1.4.0c1", true}, OrderCase{"1.3.1.post", "1.3.1.post0", true},
        OrderCase{"1.3.1", "1.3.1.post1", false}, OrderCase{"1.3.1.post1", "1.3.1.post2", false},
        OrderCase{"1.3.1rc1", "1.3.1", false}, OrderCase{"1.3.1rc1", "1.3.1rc2", false},
        OrderCase{"1.3.1a1", "1.3.1b1", false}, OrderCase{"1.3.1b9", "1.3.1rc1", false},
        OrderCase{"1.3.1.dev1", "1.3.1a1", false}, OrderCase{"1.3.1.dev1", "1.3.1.dev2", false},
        OrderCase{"1.3.1a1.dev1", "1.3.1a1", false},
        OrderCase{"1.3.1.post1.dev1", "1.3.1.post1", false},
        OrderCase{"1.3.1", "1.3.1.post1.dev1", false},
        OrderCase{"1.3.1.post9", "1.3.2.dev1", false},
        OrderCase{"1.3.1rc1.post1", "1.3.1rc2", false}, OrderCase{"1.3.0", "1.3.1.dev0", false}));

// --- the published version file ------------------------------------------------------------------

QByteArray utf16(const QString& text, bool bigEndian, bool byteOrderMark) {
    QByteArray bytes;
    if (byteOrderMark)
        bytes.append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (const QChar c : text) {
        // Each UTF-16 code unit is split into its low and high byte; little-endian puts the low
        // byte first.
        const char lo = static_cast<char>(c.unicode() & 0xFF);
        const char hi = static_cast<char>(c.unicode() >> 8);
        bytes.append(bigEndian ? hi : lo);
        bytes.append(bigEndian ? lo : hi);
    }
    return bytes;
}

struct FileCase {
    std::string name;
    QByteArray bytes;
    const char* version; // nullptr: no version
};

void PrintTo(const FileCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<FileCase> fileCases() {
    const QString v140 = QStringLiteral("1.4.0");
    // A leading v and white space are accepted in both encodings, but a trailing v and dashes
    // standing for dots appear only in UTF-16 cases; a UTF-8 file with dashes gives nothing. An
    // even byte count does not make UTF-8 text read as UTF-16, and bad bytes in either encoding
    // give no version.
    return {
        {"utf16_le_without_mark", utf16(v140, false, false), "1.4.0"},
        {"utf16_le_with_mark", utf16(QStringLiteral("1.4.0"), false, true), "1.4.0"},
        {"utf16_be_with_mark", utf16(QStringLiteral("1.4.0"), true, true), "1.4.0"},
        {"utf16_dashes", utf16(QStringLiteral("1-4-0"), false, true), "1.4.0"},
        {"utf16_be_dashes_post", utf16(QStringLiteral("1-3-1-post1"), true, true), "1.3.1.post1"},
        {"utf16_white_space_and_v", utf16(QStringLiteral(" \tv1.4.0v\r\n"), false, true), "1.4.0"},
        {"utf16_several_v", utf16(QStringLiteral("vv1.3.1rc1"), false, false), "1.3.1rc1"},
        {"utf8_odd_length", QByteArray("1.4.0"), "1.4.0"},
        {"utf8_even_length", QByteArray("v1.4.0\r\n"), "1.4.0"},
        {"utf8_with_mark",
         QByteArray("\xEF\xBB\xBF"
                    "1.4.0\n"),
         "1.4.0"},
        {"utf8_post", QByteArray("1.3.1.post1\n"), "1.3.1.post1"},
        {"utf8_dashes_are_not_dots", QByteArray("1-4-0"), nullptr},
        {"utf16_garbage", utf16(QStringLiteral("garbage"), false, true), nullptr},
        {"utf8_garbage", QByteArray("<html><body>Moved</body></html>"), nullptr},
        {"empty", QByteArray(), nullptr},
        {"only_white_space", utf16(QStringLiteral("  \n"), false, true), nullptr},
        {"only_v", QByteArray("vvv"), nullptr},
        {"lone_surrogate_and_bad_utf8", QByteArray("\x00\xD8\xFF\xFF", 4), nullptr},
        {"bad_utf8_odd_length", QByteArray("1.4.0\xFF\xFE"), nullptr},
    };
}

class VersionFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(VersionFile, ReadsTheVersionOrNothing) {
    // The bytes go in raw, so detecting the encoding is part of what is tested.
    const auto version = ReleaseVersion::fromVersionFile(GetParam().bytes);
    if (GetParam().version == nullptr) {
        EXPECT_FALSE(version.has_value()) << version->toString().toStdString();
    } else {
        ASSERT_TRUE(version.has_value());
        EXPECT_EQ(version->toString().toStdString(), GetParam().version);
    }
}

// The name field becomes each test's suffix, so names use only letters, digits and underscores, as
// gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, VersionFile, ::testing::ValuesIn(fileCases()),
                         [](const ::testing::TestParamInfo<FileCase>& param) {
                             return param.param.name;
                         });

} // namespace
