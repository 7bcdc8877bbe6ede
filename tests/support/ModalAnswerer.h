#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <utility>

// Answers every modal message box that opens while it lives with one button and keeps what each
// box said; any other modal dialog is closed.
class ModalAnswerer : public QObject {
public:
    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : answer_(answer) {
        connect(&timer_, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer_.start(10);
    }
    // Answers the boxes in turn with the button of each text ("Save…", "Cancel"); a box that
    // has no such button, or comes after the list, is rejected.
    explicit ModalAnswerer(QStringList button_texts)
        : ModalAnswerer(QMessageBox::NoButton) {
        button_texts_ = std::move(button_texts);
        by_text_ = true;
    }
    // Called with each box before it is answered (a picture, a change of the test's world).
    std::function<void(QMessageBox*)> on_box;

    QStringList titles;
    QStringList texts;
    // The button each box had as its default.
    QList<QMessageBox::StandardButton> defaults;

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box) {
            if (auto* dialog = qobject_cast<QDialog*>(modal); dialog && dialog->isVisible())
                dialog->reject();
            return;
        }
        if (!box->isVisible())
            return;
        titles << box->windowTitle();
        texts << box->text();
        defaults << (box->defaultButton() ? box->standardButton(box->defaultButton())
                                          : QMessageBox::NoButton);
        if (on_box)
            on_box(box);
        if (by_text_) {
            const QString wanted = button_texts_.isEmpty() ? QString() : button_texts_.takeFirst();
            for (QAbstractButton* button : box->buttons()) {
                if (!wanted.isEmpty() && button->text().remove(QLatin1Char('&')) == wanted) {
                    button->click();
                    return;
                }
            }
            box->reject();
            return;
        }
        if (QAbstractButton* button = box->button(answer_))
            button->click();
        else
            box->reject();
    }

    QMessageBox::StandardButton answer_;
    QStringList button_texts_;
    bool by_text_ = false;
    QTimer timer_;
};
