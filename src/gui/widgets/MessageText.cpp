#include "widgets/MessageText.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

namespace {

// The colour of a one-letter code; invalid for no or an unknown code.
QColor codeColour(const QString& code) {
    if (code == QLatin1String("r"))
        return QColor(0xAC, 0x1B, 0x2C);
    if (code == QLatin1String("g"))
        return QColor(0x00, 0x96, 0x39);
    if (code == QLatin1String("b"))
        return QColor(0x39, 0x49, 0x9C);
    return {};
}

} // namespace

MessageText::MessageText(QWidget* parent)
    : QTextEdit(parent) {
    setReadOnly(true);
}

void MessageText::addText(const QString& text, const QString& colour) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    if (!document()->isEmpty())
        cursor.insertBlock();

    QTextCharFormat format;
    const QColor shown = codeColour(colour);
    if (shown.isValid())
        format.setForeground(shown);
    cursor.setCharFormat(format);
    cursor.insertText(text);

    setTextCursor(cursor); // keeps the newest text in view
}
