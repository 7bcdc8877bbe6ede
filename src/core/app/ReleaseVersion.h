#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// A release number of the common scheme "1.4.0", "1.4.0rc1", "1.3.1.post2", "1.4.0.dev3":
// release segments, optionally followed by a pre-release (a, b, rc), a post-release and a
// development release. Versions order as the scheme orders them: the release segments as whole
// numbers (missing segments count as 0, so 1.4 equals 1.4.0), then a development release before
// the pre-releases of the same release, those before the release itself and post-releases after
// it.
class ReleaseVersion {
public:
    enum class PreKind { Alpha = 0, Beta = 1, ReleaseCandidate = 2 };

    // Reads a version number. Letters are case-insensitive; "-", "_" and "." may separate the
    // suffixes, whose numbers may be left out (meaning 0), and the spellings "alpha", "beta",
    // "c", "pre", "preview", "rev" and "r" are read as "a", "b", "rc", "rc", "rc", "post" and
    // "post". Surrounding white space is ignored. No value for anything else.
    static std::optional<ReleaseVersion> parse(const QString& text);

    // Reads the content of the published version file. The bytes are read first as UTF-16 (byte
    // order from a byte-order mark, little-endian without one), trimmed, with every "-" read as
    // "."; when they are not valid UTF-16 they are read as UTF-8 and trimmed. Leading and
    // trailing "v" letters are then removed and the rest is parsed. No value when neither
    // reading gives a version.
    static std::optional<ReleaseVersion> fromVersionFile(const QByteArray& bytes);

    // The normalised text: "1.4.0", "1.4.0rc1", "1.3.1.post1", "1.4.0a2.dev1".
    QString toString() const;

    const QVector<quint64>& release() const { return release_; }

    // Negative, zero or positive as this version orders before, equal to or after `other`.
    int compare(const ReleaseVersion& other) const;

    friend bool operator==(const ReleaseVersion& a, const ReleaseVersion& b) {
        return a.compare(b) == 0;
    }
    friend bool operator!=(const ReleaseVersion& a, const ReleaseVersion& b) {
        return a.compare(b) != 0;
    }
    friend bool operator<(const ReleaseVersion& a, const ReleaseVersion& b) {
        return a.compare(b) < 0;
    }
    friend bool operator>(const ReleaseVersion& a, const ReleaseVersion& b) {
        return a.compare(b) > 0;
    }
    friend bool operator<=(const ReleaseVersion& a, const ReleaseVersion& b) {
        return a.compare(b) <= 0;
    }
    friend bool operator>=(const ReleaseVersion& a, const ReleaseVersion& b) {
        return a.compare(b) >= 0;
    }

private:
    ReleaseVersion() = default;

    QVector<quint64> release_;
    std::optional<PreKind> pre_kind_;
    quint64 pre_number_ = 0;
    std::optional<quint64> post_;
    std::optional<quint64> dev_;
};
