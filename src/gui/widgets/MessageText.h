#pragma once

#include <QTextEdit>

// A read-only message log. addText appends each text as its own paragraph, coloured by a one-letter
// code: "r" red (#AC1B2C), "g" green (#009639), "b" blue (#39499C); any other code, or none, leaves
// the text in the ordinary text colour. Texts are shown as given, never read as markup.
class MessageText : public QTextEdit {
    Q_OBJECT

public:
    explicit MessageText(QWidget* parent = nullptr);

    void addText(const QString& text, const QString& colour = {});
};
