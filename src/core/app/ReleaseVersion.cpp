/*
 * Parses, prints and orders release numbers. parse() matches the text against one pattern and
 * turns each captured part into whole numbers, filling the release segments and the optional
 * suffixes. fromVersionFile() decodes the bytes as UTF-16, then as UTF-8, strips surrounding v
 * letters and hands the text to parse(). compare() orders two versions by their segments, then by
 * a tuple of suffix keys.
 */
#include "app/ReleaseVersion.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTextCodec>

#include <algorithm>
#include <limits>
#include <tuple>

namespace {

// Capture groups: 1 holds the dotted segments, 2 and 3 the pre-release spelling and number, 4 and
// 5 the post-release, 6 and 7 the dev marker and number. The pattern is anchored at both ends, so
// any other trailing text fails the whole match.
const QRegularExpression& versionPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d+(?:\\.\\d+)*)"
                       "(?:[-_.]?(alpha|beta|preview|pre|rc|a|b|c)[-_.]?(\\d+)?)?"
                       "(?:[-_.]?(post|rev|r)[-_.]?(\\d+)?)?"
                       "(?:[-_.]?(dev)[-_.]?(\\d+)?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// A whole number of the version text; no value when it does not fit.
std::optional<quint64> number(const QString& digits) {
    // An optional group that matched nothing captures no digits, so a suffix without a number, as
    // in "1.4.0rc", counts as 0.
    if (digits.isEmpty())
        return quint64{0};
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 10);
    // Fails on a number above the 64-bit range, and that makes the whole parse give no value.
    if (!ok)
        return std::nullopt;
    return value;
}

// UTF-16 with its byte order from a byte-order mark, little-endian without one. No value for an
// odd number of bytes or an unpaired surrogate.
std::optional<QString> decodeUtf16(const QByteArray& bytes) {
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    int start = 0;
    bool bigEndian = false;
    if (bytes.size() >= 2) {
        const auto b0 = static_cast<unsigned char>(bytes[0]);
        const auto b1 = static_cast<unsigned char>(bytes[1]);
        if (b0 == 0xFF && b1 == 0xFE) {
            start = 2;
        } else if (b0 == 0xFE && b1 == 0xFF) {
            start = 2;
            bigEndian = true;
        }
    }
    QString text;
    text.reserve((bytes.size() - start) / 2);
    for (int i = start; i < bytes.size(); i += 2) {
        // i always points at the first byte of a unit, and the byte order decides which of the
        // pair is high: little-endian bytes 0x34 0x12 give 0x1234.
        const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
        const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
        text.append(QChar(static_cast<char16_t>((hi << 8) | lo)));
    }
    // A high surrogate must be directly followed by a low one, and a low one may not stand alone;
    // otherwise the bytes are not taken as UTF-16.
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return std::nullopt;
            ++i;
        } else if (text.at(i).isLowSurrogate()) {
            return std::nullopt;
        }
    }
    return text;
}

// Strict UTF-8 (a leading byte-order mark is dropped); no value for invalid bytes.
std::optional<QString> decodeUtf8(const QByteArray& bytes) {
    const QByteArray body = bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes;
    QTextCodec* codec = QTextCodec::codecForName("UTF-8");
    QTextCodec::ConverterState state;
    const QString text = codec->toUnicode(body.constData(), body.size(), &state);
    // invalidChars counts malformed sequences and remainingChars counts a sequence cut off at the
    // end; either one rejects the bytes.
    if (state.invalidChars > 0 || state.remainingChars > 0)
        return std::nullopt;
    return text;
}

std::optional<ReleaseVersion> parseVersionText(QString text) {
    text = text.trimmed();
    int first = 0;
    int last = text.size();
    // Every leading and trailing v is removed, so "vv1.4.0V" reads as "1.4.0".
    while (first < last && (text[first] == QLatin1Char('v') || text[first] == QLatin1Char('V')))
        ++first;
    while (last > first &&
           (text[last - 1] == QLatin1Char('v') || text[last - 1] == QLatin1Char('V')))
        --last;
    return ReleaseVersion::parse(text.mid(first, last - first));
}

} // namespace

std::optional<ReleaseVersion> ReleaseVersion::parse(const QString& text) {
    const QRegularExpressionMatch match = versionPattern().match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;

    ReleaseVersion version;
    const QStringList segments = match.captured(1).split(QLatin1Char('.'));
    for (const QString& segment : segments) {
        const auto value = number(segment);
        if (!value)
            return std::nullopt;
        version.release_.append(*value);
    }
    // Only the first letter tells the kinds apart: a and alpha are alpha, b and beta are beta, and
    // c, rc, pre and preview are release candidates.
    if (match.capturedLength(2) > 0) {
        const QString kind = match.captured(2).toLower();
        if (kind.startsWith(QLatin1Char('a')))
            version.pre_kind_ = PreKind::Alpha;
        else if (kind.startsWith(QLatin1Char('b')))
            version.pre_kind_ = PreKind::Beta;
        else
            version.pre_kind_ = PreKind::ReleaseCandidate;
        const auto value = number(match.captured(3));
        if (!value)
            return std::nullopt;
        version.pre_number_ = *value;
    }
    // post, rev and r all mean a post-release; only the number is kept.
    if (match.capturedLength(4) > 0) {
        version.post_ = number(match.captured(5));
        if (!version.post_)
            return std::nullopt;
    }
    if (match.capturedLength(6) > 0) {
        version.dev_ = number(match.captured(7));
        if (!version.dev_)
            return std::nullopt;
    }
    return version;
}

std::optional<ReleaseVersion> ReleaseVersion::fromVersionFile(const QByteArray& bytes) {
    if (const auto utf16 = decodeUtf16(bytes)) {
        QString text = utf16->trimmed();
        // Only the UTF-16 reading turns dashes into dots, so "1-4-0" parses there as 1.4.0.
        text.replace(QLatin1Char('-'), QLatin1Char('.'));
        if (auto version = parseVersionText(text))
            return version;
    }
    // A file written as UTF-8 (of any length) is read the second way.
    if (const auto utf8 = decodeUtf8(bytes))
        return parseVersionText(*utf8);
    return std::nullopt;
}

QString ReleaseVersion::toString() const {
    QStringList segments;
    for (quint64 segment : release_)
        segments << QString::number(segment);
    QString text = segments.join(QLatin1Char('.'));
    if (pre_kind_) {
        static const char* const names[] = {"a", "b", "rc"};
        text += QLatin1String(names[static_cast<int>(*pre_kind_)]) + QString::number(pre_number_);
    }
    if (post_)
        text += QStringLiteral(".post") + QString::number(*post_);
    if (dev_)
        text += QStringLiteral(".dev") + QString::number(*dev_);
    return text;
}

int ReleaseVersion::compare(const ReleaseVersion& other) const {
    // Segments compare as numbers, not text, so 1.10 comes after 1.9.
    const int segments = std::max(release_.size(), other.release_.size());
    for (int i = 0; i < segments; ++i) {
        const quint64 mine = i < release_.size() ? release_[i] : 0;
        const quint64 theirs = i < other.release_.size() ? other.release_[i] : 0;
        if (mine != theirs)
            return mine < theirs ? -1 : 1;
    }

    // Sort keys of the suffixes. A development release of a release (no pre- or post-release)
    // comes before that release's pre-releases; a release without a pre-release after them.
    constexpr int lowest = -1;
    constexpr int highest = std::numeric_limits<int>::max();
    // The tuple order decides the suffixes. 1.4.0.dev3 gets pre-kind -1, 1.4.0a1 gets 0 and 1.4.0
    // gets int max, so they order dev, alpha, release. 1.4.0.post1 shares int max with 1.4.0 but
    // has hasPost true, so it comes after it. A dev suffix sets isNotDev false, so 1.4.0a1.dev1
    // comes before 1.4.0a1.
    const auto key = [](const ReleaseVersion& v) {
        int preKind = highest;
        if (v.pre_kind_)
            preKind = static_cast<int>(*v.pre_kind_);
        else if (!v.post_ && v.dev_)
            preKind = lowest;
        const quint64 preNumber = v.pre_kind_ ? v.pre_number_ : 0;
        const bool hasPost = v.post_.has_value();
        const quint64 post = v.post_.value_or(0);
        const bool isNotDev = !v.dev_.has_value();
        const quint64 dev = v.dev_.value_or(0);
        return std::make_tuple(preKind, preNumber, hasPost, post, isNotDev, dev);
    };
    const auto a = key(*this);
    const auto b = key(other);
    if (a < b)
        return -1;
    return b < a ? 1 : 0;
}
