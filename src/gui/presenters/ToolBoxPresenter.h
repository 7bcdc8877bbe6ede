#pragma once

#include <QObject>

class ToolBoxView;

// The toolbox's presenter. Acquisition control locks the spectrum's comment and colour while a
// continuous run goes on and refreshes them when it stops; these wait for the toolbox's widgets.
class ToolBoxPresenter : public QObject {
    Q_OBJECT

public:
    explicit ToolBoxPresenter(ToolBoxView* view, QObject* parent = nullptr)
        : QObject(parent)
        , toolbox_view(view) {}

    // Awaiting the comment box and colour button.
    void toggleCommentsAndColour(bool on = true) { static_cast<void>(on); }
    // Awaiting the colour button.
    void updateColourBox() {}
    // Awaiting the data table: tells its view the data may have changed.
    void refreshDataTable() {}

    ToolBoxView* const toolbox_view;
};
