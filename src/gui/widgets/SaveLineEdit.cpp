/*
 * Builds both the validator and the tool tip from forbiddenCharacters(), so the two always agree.
 */
#include "widgets/SaveLineEdit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

SaveLineEdit::SaveLineEdit(QWidget* parent)
    : QLineEdit(parent) {
    const QString forbidden = forbiddenCharacters();
    // Escaped, the characters form a negated class, and [^…]* accepts any text made only of other
    // characters, including empty text.
    const QRegularExpression allowed(
        QStringLiteral("[^%1]*").arg(QRegularExpression::escape(forbidden)));
    setValidator(new QRegularExpressionValidator(allowed, this));

    QStringList listed;
    for (const QChar c : forbidden)
        listed << QString(c);
    setToolTip(QStringLiteral("A name cannot contain any of these characters: %1")
                   .arg(listed.join(QLatin1Char(' '))));
}

QString SaveLineEdit::forbiddenCharacters() {
    return QStringLiteral("\\/:*?\"<>|");
}
