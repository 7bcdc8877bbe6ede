#pragma once

#include <QString>

#include <memory>
#include <set>
#include <vector>

class Spectrum;

// Which spectra of a session a file holds, so that quitting can tell which measurements would be
// lost. A spectrum is noted once it is whole in a file (or on its way there, for the owner who
// takes it back when the write fails); a spectrum read from a file needs no note. Spectra are
// known by identity, never by name: two spectra may share a name, and a renamed one is still the
// one that was written. A deleted spectrum's entry stays behind harmlessly.
class SavedSpectra {
public:
    using Handle = std::shared_ptr<const Spectrum>;

    using Weak = std::weak_ptr<const Spectrum>;

    void note(const Handle& spectrum);
    void forget(const Weak& spectrum);
    bool contains(const Weak& spectrum) const;

    // Of `kept`, in their order, those that no file holds: neither noted here nor read from a
    // file.
    std::vector<Handle> unsaved(const std::vector<Handle>& kept) const;

    // The spectra's names for a message: "Spectrum 1, Spectrum 2, Spectrum 3", the first `listed`
    // of them followed by "and 4 more" when there are more. Spectra that no longer exist are
    // left out.
    static QString names(const std::vector<Weak>& spectra, int listed);
    static QString names(const std::vector<Handle>& spectra, int listed);

private:
    std::set<Weak, std::owner_less<Weak>> held_;
};
