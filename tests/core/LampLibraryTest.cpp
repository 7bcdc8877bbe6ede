/*
 * Checks the lamp line tables in three ways: every listed lamp loads with a source note and with
 * sorted lines inside 320 to 1000 nm; lookup by display name or hyphenated key ignores case and
 * finds nothing for unknown or path-like names; and parse returns a specific error message for
 * each kind of malformed table. Lookups return a result that tests false when nothing is found, so
 * each test checks it before reading through it.
 */
#include "numeric/LampLibrary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(LampLibrary, EveryLampReadsWithItsSource) {
    const QStringList names = LampLibrary::names();
    // The count is six, the same as the lamp list in the calibration trust test; adding a table
    // means changing both.
    ASSERT_EQ(names.size(), 6);
    for (const QString& name : names) {
        const auto lamp = LampLibrary::lamp(name);
        ASSERT_TRUE(lamp) << name.toStdString();
        EXPECT_EQ(lamp->name, name);
        // A table whose comment line does not name its source database and retrieval fails here.
        EXPECT_TRUE(lamp->source.contains(QStringLiteral("NIST Atomic Spectra Database")))
            << lamp->source.toStdString();
        EXPECT_TRUE(lamp->source.contains(QStringLiteral("retrieved 2026-12-16")));
        EXPECT_GE(lamp->lines.size(), 9);
        // The library must hand out lines in ascending wavelength; the parse test below shows that
        // it sorts them even when the file does not.
        EXPECT_TRUE(std::is_sorted(
            lamp->lines.cbegin(), lamp->lines.cend(),
            [](const LampLine& a, const LampLine& b) { return a.wavelength < b.wavelength; }));
        for (const LampLine& line : lamp->lines) {
            // The bounds are strict, so a line at exactly 320 or 1000 nm fails.
            EXPECT_GT(line.wavelength, 320.0);
            EXPECT_LT(line.wavelength, 1000.0);
        }
    }
}

TEST(LampLibrary, LampsAreFoundByNameOrKeyInAnyCase) {
    const struct {
        const char* asked;
        const char* name; // empty: none
    } cases[] = {{"neon", "Neon"},
                 {"NEON", "Neon"},
                 {"Fluorescent Tube", "Fluorescent Tube"},
                 {"fluorescent-tube", "Fluorescent Tube"},
                 {"mercury-argon", "Mercury-Argon"},
                 {"sodium", ""},
                 {"", ""},
                 {"../neon", ""}};
    // The empty name and "../neon" must both find nothing, so a relative path cannot reach the
    // neon table.
    for (const auto& c : cases) {
        const auto lamp = LampLibrary::lamp(QString::fromLatin1(c.asked));
        EXPECT_EQ(lamp ? lamp->name.toStdString() : std::string(), c.name) << c.asked;
    }
    // The checks the tables were made with: Hg 546.0750, Ar 696.5431, Ne 640.2248 nm in air.
    const auto hgar = LampLibrary::lamp(QStringLiteral("mercury-argon"));
    ASSERT_TRUE(hgar);
    // Compares doubles with ==, so the parsed value must be exactly the double these literals
    // give.
    const auto has = [](const LampLibrary::Lamp& lamp, double wavelength) {
        return std::any_of(lamp.lines.cbegin(), lamp.lines.cend(),
                           [&](const LampLine& line) { return line.wavelength == wavelength; });
    };
    EXPECT_TRUE(has(*hgar, 546.0750));
    EXPECT_TRUE(has(*hgar, 696.5431));
    // Reads through the result without a check, because the first test requires neon to load.
    EXPECT_TRUE(has(*LampLibrary::lamp(QStringLiteral("neon")), 640.2248));
    // The tube's phosphor emissions are bands.
    const auto tube = LampLibrary::lamp(QStringLiteral("fluorescent-tube"));
    ASSERT_TRUE(tube);
    // Exactly three tube entries are bands; the calibration test leaves bands out when it picks
    // the strongest lines.
    EXPECT_EQ(std::count_if(tube->lines.cbegin(), tube->lines.cend(),
                            [](const LampLine& line) { return line.band; }),
              3);
}

TEST(LampLibrary, TablesThatDoNotReadAreRefused) {
    const struct {
        const char* csv;
        const char* error;
    } cases[] = {
        {"", "the table holds no lines"},
        {"# only a source\n", "the table holds no lines"},
        {"365.0,1,Hg I,line\n", "line 1: the header is missing"},
        {"wavelength_air_nm,relative_intensity,species,kind\n365.0,1,Hg I\n",
         "line 2 does not read: 365.0,1,Hg I"},
        {"wavelength_air_nm,relative_intensity,species,kind\nabc,1,Hg I,line\n",
         "line 2 does not read: abc,1,Hg I,line"},
        {"wavelength_air_nm,relative_intensity,species,kind\n-5,1,Hg I,line\n",
         "line 2 does not read: -5,1,Hg I,line"},
    };
    for (const auto& c : cases) {
        QString error;
        // The name and key play no part in these failures; only the error text is compared, so
        // each message is part of the expected behaviour.
        EXPECT_FALSE(LampLibrary::parse(QStringLiteral("x"), QStringLiteral("x"), c.csv, &error));
        EXPECT_EQ(error.toStdString(), c.error) << c.csv;
    }
    // The table lists 546.075 before 404.6565, so a parse that kept file order would fail the
    // index check below.
    const auto read = LampLibrary::parse(
        QStringLiteral("Test"), QStringLiteral("test"),
        "# Source: here\nwavelength_air_nm,relative_intensity,species,kind\n"
        "546.075,10,Hg I,line\n404.6565,20,Hg I,line\n611.6,5,Eu3+ phosphor,band\n");
    ASSERT_TRUE(read);
    // The leading "# " is stripped from the comment line to form the source.
    EXPECT_EQ(read->source, QStringLiteral("Source: here"));
    ASSERT_EQ(read->lines.size(), 3);
    // 404.6565 came second in the text but is first here, because parse sorts by wavelength.
    EXPECT_EQ(read->lines[0].wavelength, 404.6565);
    EXPECT_TRUE(read->lines[2].band);
}

} // namespace
