/*
 * Adds one folder-icon action at the trailing end of the line. Triggering it does nothing until
 * the owner connects it.
 */
#include "widgets/DirectoryLineEdit.h"

#include <QAction>
#include <QStyle>

DirectoryLineEdit::DirectoryLineEdit(QWidget* parent)
    : QLineEdit(parent)
    , open_(new QAction(this)) {
    open_->setObjectName(QStringLiteral("open"));
    open_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    addAction(open_, QLineEdit::TrailingPosition);
}
