#pragma once

#include <QLineEdit>

class QAction;

// A line for a folder path, with a folder icon at its end. The icon's action open() does nothing
// by itself; its owner connects it to a folder chooser.
class DirectoryLineEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit DirectoryLineEdit(QWidget* parent = nullptr);

    // The trailing folder-icon action.
    QAction* open() const { return open_; }

private:
    QAction* const open_;
};
