#pragma once

#include <QString>

// Text helpers shared by the spin boxes that read their own text.
namespace SpinBoxText {

// The text between the box's prefix and suffix, without surrounding blanks.
inline QString stripAffixes(const QString& text, const QString& prefix, const QString& suffix) {
    QString body = text;
    if (!prefix.isEmpty() && body.startsWith(prefix))
        body.remove(0, prefix.size());
    if (!suffix.isEmpty() && body.endsWith(suffix))
        body.chop(suffix.size());
    return body.trimmed();
}

} // namespace SpinBoxText
