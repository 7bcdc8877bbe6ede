/*
 * Keeps weak handles in a set ordered by owner, so a spectrum is matched by the object it belongs
 * to, not by its name or values. note adds to that set, forget removes from it, and unsaved
 * filters a caller's list against it. names turns a list of spectra into one short message text.
 */
#include "data/SavedSpectra.h"

#include "data/Spectrum.h"

#include <QStringList>

void SavedSpectra::note(const Handle& spectrum) {
    // A null handle is ignored, so note never puts an empty entry into the set.
    if (spectrum)
        held_.insert(spectrum);
}

void SavedSpectra::forget(const Weak& spectrum) {
    // owner_less compares the shared ownership, so this finds the entry even after the spectrum
    // itself is gone.
    held_.erase(spectrum);
}

bool SavedSpectra::contains(const Weak& spectrum) const {
    return held_.count(spectrum) > 0;
}

std::vector<SavedSpectra::Handle> SavedSpectra::unsaved(const std::vector<Handle>& kept) const {
    std::vector<Handle> left;
    for (const Handle& spectrum : kept) {
        if (!spectrum || contains(Weak(spectrum)))
            continue;
        // A spectrum read from a file counts as held without any note.
        if (spectrum->spectrum_type() == QStringLiteral("Loaded"))
            continue;
        left.push_back(spectrum);
    }
    return left;
}

QString SavedSpectra::names(const std::vector<Weak>& spectra, int listed) {
    // Expired handles are dropped first, so the "more" count covers living spectra only.
    std::vector<Handle> alive;
    for (const auto& spectrum : spectra)
        if (Handle held = spectrum.lock())
            alive.push_back(std::move(held));
    return names(alive, listed);
}

QString SavedSpectra::names(const std::vector<Handle>& spectra, int listed) {
    QStringList shown;
    for (const Handle& spectrum : spectra) {
        if (shown.size() == listed)
            break;
        shown << spectrum->name();
    }
    // Five spectra with listed 3 give "A, B, C and 2 more"; with listed 5 or more, no tail is
    // added.
    const auto more = static_cast<int>(spectra.size()) - static_cast<int>(shown.size());
    QString text = shown.join(QStringLiteral(", "));
    if (more > 0)
        text += QStringLiteral(" and %1 more").arg(more);
    return text;
}
