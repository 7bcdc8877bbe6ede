#pragma once

#include <QWidget>

class QPlainTextEdit;
class QPushButton;

// The licence window: the software licence with the notices of the libraries and fonts used,
// read-only, and a button to close it. The text is compiled into the program, so the window
// opens wherever the program was started from. It is deleted when it closes.
class LicenseView : public QWidget {
    Q_OBJECT

public:
    explicit LicenseView(QWidget* parent = nullptr);

    // The licence text as compiled in.
    static QString licenseText();

    QPlainTextEdit* text_box() const { return text_box_; }
    QPushButton* close_button() const { return close_button_; }

private:
    QPlainTextEdit* text_box_;
    QPushButton* close_button_;
};
