#include "data/SavedSpectra.h"
#include "data/Spectrum.h"
#include "data/UnsavedSpectraLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

struct Kept : Spectrum {
    Kept(const QString& name, const std::optional<QString>& type) {
        name_ = name;
        spectrum_type_ = type;
    }
};

std::shared_ptr<const Spectrum> kept(const QString& name,
                                     const std::optional<QString>& type = std::nullopt) {
    return std::make_shared<Kept>(name, type);
}

} // namespace

// Quitting would lose the kept spectra that no file holds: not the ones noted (a save wrote
// them), not those read from a file; known by identity, so a namesake of a saved spectrum is
// still unsaved and a renamed one still saved.
TEST(SavedSpectra, TheUnsavedAreTheKeptSpectraNoFileHolds) {
    const auto first = kept(QStringLiteral("Spectrum 1"));
    const auto loaded = kept(QStringLiteral("lamp"), QStringLiteral("Loaded"));
    const auto background = kept(QStringLiteral("Spectrum 2 (Bg)"), QStringLiteral("Bg"));
    const auto namesake = kept(QStringLiteral("Spectrum 1"));
    const auto third = kept(QStringLiteral("Spectrum 3"));
    SavedSpectra saved;
    saved.note(first);
    saved.note(third);
    saved.forget(third);
    const std::vector<std::shared_ptr<const Spectrum>> list{first, loaded, background, namesake,
                                                            third};
    EXPECT_EQ(saved.unsaved(list),
              (std::vector<std::shared_ptr<const Spectrum>>{background, namesake, third}));
    EXPECT_EQ(SavedSpectra::names(saved.unsaved(list), 10),
              QStringLiteral("Spectrum 2 (Bg), Spectrum 1, Spectrum 3"));
    EXPECT_EQ(SavedSpectra::names(saved.unsaved(list), 2),
              QStringLiteral("Spectrum 2 (Bg), Spectrum 1 and 1 more"));
}

// The record of what a quit lost is appended to, never rewritten.
TEST(UnsavedSpectraLog, EveryQuitAddsALine) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("sub/unsaved spectra.log"));
    ASSERT_TRUE(UnsavedSpectraLog::append(QStringLiteral("Quit with 2 spectra: A, B"), path));
    ASSERT_TRUE(UnsavedSpectraLog::append(QStringLiteral("Quit with 1 spectrum:\nC"), path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith(" - Quit with 2 spectra: A, B")) << lines[0].constData();
    EXPECT_TRUE(lines[1].endsWith(" - Quit with 1 spectrum: C")) << lines[1].constData();
    EXPECT_TRUE(lines[2].isEmpty());
    EXPECT_FALSE(UnsavedSpectraLog::append(QStringLiteral("x"), folder.path()));
}
