/*
 * Checks that StoredBands writes time series band entries into a QSettings group and reads them
 * back, and how read() treats hand-edited INI text. The StoredBandsFile fixture writes given bytes
 * into a new file in a temporary folder. Each test opens that path with QSettings in INI format
 * and enters the Time Series group before calling write() or read(). read() returns the entries it
 * could rebuild, together with a notice describing what it dropped, which the edited-file cases
 * match by substring.
 */
#include "data/StoredBands.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A settings file holding `text`, as a user or another program may have left it.
class StoredBandsFile : public ::testing::Test {
protected:
    // Each call numbers a fresh file, so cases in one test never see each other's text. The QFile
    // closes on return, so the bytes are on disk before QSettings opens the path.
    QString withText(const QByteArray& text) {
        const QString path = folder.filePath(QStringLiteral("settings-%1.conf").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QTemporaryDir folder;
    int files = 0;
};

} // namespace

TEST_F(StoredBandsFile, BandsWrittenReadBackAsTheyWere) {
    QVector<StoredBands::Entry> entries;
    SeriesBand green = SeriesBand::window(546.1, 2.0);
    green.name = QStringLiteral("Hg, green; \"546\"");
    // The name with a comma, a semicolon and quotes checks escaping; the entries mix window, peak
    // and ratio bands, with and without a colour.
    entries << StoredBands::Entry{green, Rgb::fromText(QStringLiteral("#ff8800")), true, 0}
            << StoredBands::Entry{SeriesBand::peak(435.8, 5.0), std::nullopt, false, 2}
            << StoredBands::Entry{SeriesBand::window(700.0, 0.25, true), std::nullopt, true, 0}
            << StoredBands::Entry{SeriesBand::ratio(0, 2, QStringLiteral("g/r")),
                                  Rgb::fromText(QStringLiteral("#00ff00")), true, 0};
    const QString path = withText({});
    {
        QSettings settings(path, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Time Series"));
        StoredBands::write(settings, entries);
    }
    QSettings settings(path, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Time Series"));
    const StoredBands::Read read = StoredBands::read(settings);
    EXPECT_TRUE(read.notice.isEmpty()) << read.notice.toStdString();
    ASSERT_EQ(read.entries.size(), entries.size());
    for (int i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const SeriesBand& a = read.entries[i].band;
        const SeriesBand& b = entries[i].band;
        EXPECT_EQ(a.kind, b.kind);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.centre, b.centre);
        EXPECT_EQ(a.half_width, b.half_width);
        EXPECT_EQ(a.integral, b.integral);
        EXPECT_EQ(a.numerator, b.numerator);
        EXPECT_EQ(a.denominator, b.denominator);
        EXPECT_EQ(read.entries[i].on, entries[i].on);
        EXPECT_EQ(read.entries[i].drawn, entries[i].drawn);
        // Only whether a colour is present is compared, not its value.
        EXPECT_EQ(read.entries[i].colour.has_value(), entries[i].colour.has_value());
    }
}

TEST_F(StoredBandsFile, EditedSettingsAreCheckedEntryByEntry) {
    struct Case {
        const char* what;
        QByteArray text;
        int kept;
        const char* notice;
    };
    // The texts spell the group as Time%20Series, as QSettings writes a space in an INI section
    // name, and band keys count from 1.
    const QVector<Case> cases{
        {"a count of two thousand million is not read through",
         "[Time%20Series]\nbands\\1\\kind=mean\nbands\\1\\centre=500\nbands\\1\\half_width=2\n"
         "bands\\size=2000000000\n",
         1, "1999999999 of the 2000000000 time series bands in the settings could not be read"},
        {"a ratio whose operand is no whole number goes",
         "[Time%20Series]\nbands\\1\\kind=mean\nbands\\1\\centre=500\nbands\\1\\half_width=2\n"
         "bands\\2\\kind=ratio\nbands\\2\\numerator=zero\nbands\\2\\denominator=0\n"
         "bands\\size=2\n",
         1, "1 of the 2 time series bands in the settings could not be read and was dropped."},
        {"a window without a centre goes, and the ratio that divided by it",
         "[Time%20Series]\nbands\\1\\kind=mean\nbands\\1\\half_width=2\n"
         "bands\\2\\kind=peak\nbands\\2\\centre=435.8\nbands\\2\\half_width=5\n"
         "bands\\3\\kind=ratio\nbands\\3\\numerator=1\nbands\\3\\denominator=0\n"
         "bands\\3\\name=blue/green\nbands\\size=3\n",
         1, "The ratio that lost a band was dropped as well: blue/green."},
        {"a drawn value out of range is the centre",
         "[Time%20Series]\nbands\\1\\kind=peak\nbands\\1\\centre=435.8\nbands\\1\\half_width=5\n"
         "bands\\1\\drawn=7\nbands\\size=1\n",
         1, ""},
        {"a negative count is no band", "[Time%20Series]\nbands\\size=-4\n", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings settings(withText(c.text), QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Time Series"));
        const StoredBands::Read read = StoredBands::read(settings);
        EXPECT_EQ(read.entries.size(), c.kept);
        // An empty notice in a case means read() must report nothing.
        if (*c.notice == '\0')
            EXPECT_TRUE(read.notice.isEmpty()) << read.notice.toStdString();
        else
            EXPECT_TRUE(read.notice.contains(QString::fromUtf8(c.notice)))
                << read.notice.toStdString();
        // Whatever the file says, every kept entry has drawn between 0 and 2.
        for (const StoredBands::Entry& entry : read.entries)
            EXPECT_TRUE(entry.drawn >= 0 && entry.drawn <= 2);
    }
}
