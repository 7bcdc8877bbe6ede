/*
 * Checks that Confirm and NotifyUser each pop up a modal message box owned by the given widget,
 * with the expected title, text, icon and buttons, and that show() returns the answer. Because
 * show() blocks inside the box's own event loop, each test creates a BoxAnswerer before calling
 * show(). Its timer keeps firing inside that loop, finds the visible QMessageBox among the
 * top-level widgets, copies what it shows into a SeenBox and then closes it. Once show() returns,
 * the test compares the SeenBox fields with the expected values.
 */
#include "widgets/Confirm.h"
#include "widgets/NotifyUser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

namespace {

// What the user saw in the box that the answerer closed.
struct SeenBox {
    // Set only when poll() finds a box, so false means show() returned without any visible box.
    bool seen = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    QWidget* parent = nullptr;
    bool modal = false;
};

// Waits for the next visible message box, records it and closes it: with the given button, or
// with the Escape key when the button is NoButton.
class BoxAnswerer : public QObject {
public:
    // The timer starts here, so it is already running when show() enters the box's event loop. The
    // answerer must therefore be built before show() is called.
    BoxAnswerer(SeenBox* seen, QMessageBox::StandardButton answer)
        : seen_(seen)
        , answer_(answer) {
        // A 5 ms poll is short enough that the box is answered almost as soon as it appears.
        timer_.setInterval(5);
        connect(&timer_, &QTimer::timeout, this, &BoxAnswerer::poll);
        timer_.start();
    }

private:
    void poll() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(widget);
            if (!box || !box->isVisible())
                continue;
            // Stopping before the box is closed means a single answerer records and answers at
            // most one box, even if another box appears later.
            timer_.stop();
            seen_->seen = true;
            seen_->title = box->windowTitle();
            seen_->text = box->text();
            seen_->icon = box->icon();
            seen_->buttons = box->standardButtons();
            // defaultButton() gives a push button; standardButton() maps it back to its enum, or
            // NoButton when the box has no default.
            seen_->defaultButton = box->standardButton(box->defaultButton());
            seen_->parent = box->parentWidget();
            // Either form of modality counts, whether the box was made modal with setModal() or by
            // setting its window modality.
            seen_->modal = box->isModal() || box->windowModality() != Qt::NonModal;
            // NoButton sends Escape. A requested button that the box lacks falls back to
            // done(Cancel), so show() still returns instead of blocking the test forever.
            if (answer_ == QMessageBox::NoButton)
                QTest::keyClick(box, Qt::Key_Escape);
            else if (QAbstractButton* button = box->button(answer_))
                button->click();
            else
                box->done(QMessageBox::Cancel);
            // Only the first visible box found on a tick is handled.
            return;
        }
    }

    // Not owned; the SeenBox must outlive the answerer.
    SeenBox* seen_;
    QMessageBox::StandardButton answer_;
    QTimer timer_;
};

} // namespace

class MessageBoxesTest : public QObject {
    Q_OBJECT

private slots:
    void confirm_data();
    void confirm();
    void notifyUser_data();
    void notifyUser();
};

void MessageBoxesTest::confirm_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("simple");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("answer"); // NoButton: the Escape key
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("result");

    // Held as ints because the answer and result columns are int columns.
    const int yes = QMessageBox::Yes;
    const int no = QMessageBox::No;
    const int escape = QMessageBox::NoButton;
    // In the simple form the title is the action in sentence case plus "?", and the text is "Are
    // you sure you want to" plus the lowercased action, e.g. "delete ALL Spectra" gives "Delete
    // all spectra?".
    QTest::newRow("simple, yes") << "Restart Session" << true << QString() << yes
                                 << "Restart session?"
                                 << "Are you sure you want to restart session?" << yes;
    QTest::newRow("simple, no") << "Stop Progress" << true << QString() << no << "Stop progress?"
                                << "Are you sure you want to stop progress?" << no;
    QTest::newRow("simple, mixed case")
        << "delete ALL Spectra" << true << QString() << yes << "Delete all spectra?"
        << "Are you sure you want to delete all spectra?" << yes;
    // Escape closes the box with No, not with a third result.
    QTest::newRow("simple, escape answers no") << "Quit" << true << QString() << escape << "Quit?"
                                               << "Are you sure you want to quit?" << no;
    // The full form shows the action unchanged as the title and the message as the text.
    QTest::newRow("full form") << "Overwrite File" << false << "The file exists. Replace it?" << yes
                               << "Overwrite File"
                               << "The file exists. Replace it?" << yes;
    // A message given to the simple form is not shown.
    QTest::newRow("simple ignores message")
        << "Clear Workspace" << true << "unused" << no << "Clear workspace?"
        << "Are you sure you want to clear workspace?" << no;
}

void MessageBoxesTest::confirm() {
    QFETCH(QString, action);
    QFETCH(bool, simple);
    QFETCH(QString, message);
    QFETCH(int, answer);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, result);

    // Declared before confirm, so the parent widget is destroyed after the object that uses it.
    QWidget owner;
    Confirm confirm(&owner, action, simple, message);
    SeenBox seen;
    BoxAnswerer answerer(&seen, static_cast<QMessageBox::StandardButton>(answer));

    // show() returns a StandardButton, which is cast to int to match the result column.
    QCOMPARE(static_cast<int>(confirm.show()), result);

    QVERIFY(seen.seen);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::Question);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    // No is the default in every row, so pressing Enter refuses.
    QCOMPARE(seen.defaultButton, QMessageBox::No);
    QCOMPARE(seen.parent, &owner);
    QVERIFY(seen.modal);
    QVERIFY(!confirm.isVisible()); // the Confirm object itself is never shown
}

void MessageBoxesTest::notifyUser_data() {
    QTest::addColumn<int>("answer"); // NoButton: the Escape key

    QTest::newRow("ok") << static_cast<int>(QMessageBox::Ok);
    QTest::newRow("escape") << static_cast<int>(QMessageBox::NoButton);
}

void MessageBoxesTest::notifyUser() {
    QFETCH(int, answer);

    QWidget owner;
    NotifyUser notice(&owner, QStringLiteral("Device Disconnected"),
                      QStringLiteral("The spectrometer was unplugged."));
    SeenBox seen;
    BoxAnswerer answerer(&seen, static_cast<QMessageBox::StandardButton>(answer));

    // Ok is expected in both rows, including the one closed with Escape.
    QCOMPARE(notice.show(), QMessageBox::Ok);

    QVERIFY(seen.seen);
    QCOMPARE(seen.title, QStringLiteral("Device Disconnected"));
    QCOMPARE(seen.text, QStringLiteral("The spectrometer was unplugged."));
    QCOMPARE(seen.icon, QMessageBox::Information);
    // Wrapped in StandardButtons because the recorded field is a flags value.
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QCOMPARE(seen.parent, &owner);
    QVERIFY(seen.modal);
    QVERIFY(!notice.isVisible());
}

QTEST_MAIN(MessageBoxesTest)
#include "MessageBoxesTest.moc"
