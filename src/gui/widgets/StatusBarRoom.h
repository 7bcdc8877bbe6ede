#pragma once

#include <QList>
#include <QObject>

class QLabel;
class QStatusBar;
class StatusLabel;

// Gives the status bar's message the room it needs: while a message is shown that the bar's
// permanent labels would cut, the longest labels shorten first, down to their first word, until
// the message fits; a message longer than that is shown whole, wrapped, in `overflow` as well.
// Once the message is gone the labels show their whole text again. The labels are watched for
// changes of their text and the bar for changes of its width.
class StatusBarRoom : public QObject {
    Q_OBJECT

public:
    StatusBarRoom(QStatusBar* bar, const QList<StatusLabel*>& labels, QLabel* overflow);

    // Sets the labels' widths for the message shown now.
    void fit();

    // The width each label may take so that `needed` more pixels are freed: the widest give up
    // room first, none below its minimum. `wholes` and `least` are the labels' whole and least
    // widths; a label that keeps its whole width gets QWIDGETSIZE_MAX.
    static QList<int> shortenedWidths(const QList<int>& wholes, const QList<int>& least,
                                      int needed);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Lays the bar's widgets out now for their present sizes.
    void relayout();

    QStatusBar* const bar_;
    const QList<StatusLabel*> labels_;
    QLabel* const overflow_;
    bool fitting_ = false;
};
