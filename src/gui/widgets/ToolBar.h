#pragma once

#include <QToolBar>

// The kit's tool bar; styled by its class name.
class ToolBar : public QToolBar {
    Q_OBJECT

public:
    explicit ToolBar(QWidget* parent = nullptr);
};
