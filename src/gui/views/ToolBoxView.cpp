/*
 * Builds the properties panel from its form and copies the form's widgets into public members. It
 * then creates the presenter, which builds the data table model and the measurement rows.
 * eventFilter handles two jobs: Ctrl+C on the data table, and height changes of the measurement
 * properties scroll area. selectionText turns the selected cells into comma-separated text, which
 * copySelection places on the clipboard. The Data tab's context menu offers the same copy action.
 */
#include "views/ToolBoxView.h"

#include "models/TableModel.h"

#include "presenters/ToolBoxPresenter.h"
#include "shell/MainWindow.h"
#include "ui_toolbox_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollArea>
#include <QTableView>
#include <QTextEdit>

#include <algorithm>
#include <climits>

namespace {

// One comma-separated field: quoted only when it holds a separator, a quote or a line break.
QString csvField(const QString& text) {
    // Text with no comma, quote, CR or LF is returned as it is. For example, a,b becomes "a,b",
    // and say "hi" becomes "say ""hi""".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

ToolBoxView::ToolBoxView(MainWindow* window, WorkspaceView* workspace, QWidget* parent)
    : QWidget(parent)
    , main_window(window)
    , spectrometer(window->spectrometer)
    , workspace_view(workspace)
    , ui(std::make_unique<Ui::ToolBoxViewForm>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("toolbox_view"));
    // These members are set before the presenter is given this view, and before createTableModel
    // and initMeasurementProps run.
    properties_view = ui->properties_view;
    toolbox_tab_widget = ui->toolbox_tab_widget;
    spectrum_tab = ui->spectrum_tab;
    data_tab = ui->data_tab;
    spectrum_properties = ui->spectrum_properties;
    spectrum_properties_layout = ui->spectrum_properties_layout;
    spectrum_name_edit = ui->spectrum_name_edit;
    timestamp_label_info = ui->timestamp_label_info;
    device_used_label_info = ui->device_used_label_info;
    colour_widget = ui->colour_widget;
    colour_button = ui->colour_button;
    comments_edit = ui->comments_edit;
    measurement_properties_contents = ui->measurement_properties_contents;
    measurement_properties_layout = ui->measurement_properties_layout;
    data_table_view = ui->data_table_view;

    toolbox_presenter = new ToolBoxPresenter(this, this);

    createTableModel();
    initMeasurementProps();
    // The table filter catches Ctrl+C. The viewport filter sees width changes, and the content
    // widget filter sees layout changes, and either one triggers fitMeasurementProperties.
    data_table_view->installEventFilter(this);
    measurement_properties_contents->viewport()->installEventFilter(this);
    measurement_properties_contents->widget()->installEventFilter(this);

    connect(spectrum_name_edit, &QLineEdit::editingFinished, this,
            &ToolBoxView::updateSpectrumName);
    connect(comments_edit, &QTextEdit::textChanged, this, &ToolBoxView::updateSpectrumComment);
    connect(colour_button, &QPushButton::clicked, this, &ToolBoxView::changeSpectrumColour);
}

ToolBoxView::~ToolBoxView() = default;

void ToolBoxView::changeSpectrumColour() {
    toolbox_presenter->changeSpectrumColour();
}

void ToolBoxView::updateSpectrumComment() {
    toolbox_presenter->updateSpectrumComment();
}

void ToolBoxView::updateSpectrumName() {
    toolbox_presenter->updateSpectrumName();
}

void ToolBoxView::createTableModel() {
    toolbox_presenter->createTableModel();
}

void ToolBoxView::initMeasurementProps() {
    toolbox_presenter->initMeasurementProps();
}

bool ToolBoxView::eventFilter(QObject* source, QEvent* event) {
    if (source == data_table_view && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        copySelection();
        // The copy key is consumed here, so the table's own handling of it does not run.
        return true;
    }
    const bool properties_resized = (source == measurement_properties_contents->viewport() &&
                                     event->type() == QEvent::Resize) ||
                                    (source == measurement_properties_contents->widget() &&
                                     event->type() == QEvent::LayoutRequest);
    // These events are not consumed: they still reach their widgets.
    if (properties_resized)
        fitMeasurementProperties();
    return QWidget::eventFilter(source, event);
}

void ToolBoxView::fitMeasurementProperties() {
    // The scroll area lays its widget out one line high per label: a wrapped label needs the
    // height its lines take at the width shown, or its second line is cut.
    QWidget* properties = measurement_properties_contents->widget();
    const int width = measurement_properties_contents->viewport()->width();
    // When the layout has no height-for-width, the height is 0, which drops any earlier minimum.
    const int height = measurement_properties_layout->hasHeightForWidth()
                           ? measurement_properties_layout->heightForWidth(width)
                           : 0;
    if (properties->minimumHeight() != height)
        properties->setMinimumHeight(height);
}

QString ToolBoxView::selectionText() const {
    const QItemSelectionModel* selection = data_table_view->selectionModel();
    if (!selection)
        return QString();
    const QModelIndexList indexes = selection->selectedIndexes();
    if (indexes.isEmpty())
        return QString();

    // These track the bounding block of the selection. Cells at (2,1) and (4,3) give rows 2 to 4
    // and columns 1 to 3: a 3 by 3 block in which the seven unselected cells stay empty.
    int top = INT_MAX;
    int bottom = INT_MIN;
    int left = INT_MAX;
    int right = INT_MIN;
    for (const QModelIndex& index : indexes) {
        top = std::min(top, index.row());
        bottom = std::max(bottom, index.row());
        left = std::min(left, index.column());
        right = std::max(right, index.column());
    }
    const int columns = right - left + 1;
    QVector<QVector<QString>> block(bottom - top + 1, QVector<QString>(columns));
    // The whole value, not the two decimals the table shows.
    for (const QModelIndex& index : indexes) {
        // Falls back to the shown text for cells whose model gives no full value.
        const QVariant full = index.data(TableModel::FULL_VALUE_ROLE);
        block[index.row() - top][index.column() - left] =
            full.isValid() ? full.toString() : index.data(Qt::DisplayRole).toString();
    }

    QString text;
    for (const QVector<QString>& row : block) {
        if (columns == 1 && row.first().isEmpty()) {
            // A lone empty field would read as no field at all.
            text += QLatin1String("\"\"");
        } else {
            for (int column = 0; column < columns; ++column) {
                if (column > 0)
                    text += QLatin1Char(',');
                text += csvField(row.at(column));
            }
        }
        // Every row ends with CR LF, the last one included. Because of that, any selection gives
        // non-empty text.
        text += QLatin1String("\r\n");
    }
    return text;
}

void ToolBoxView::copySelection() {
    const QString text = selectionText();
    // Empty text means there was no selection model or no selected cell, and in that case the
    // clipboard is left as it was.
    if (text.isEmpty())
        return;
    QApplication::clipboard()->setText(text);
}

void ToolBoxView::contextMenuEvent(QContextMenuEvent* event) {
    // The Spectrum tab gets no context menu.
    if (toolbox_tab_widget->currentWidget() == spectrum_tab)
        return;
    // The previous menu is scheduled for deletion, so repeated right-clicks keep only one menu
    // alive. The QPointer becomes null if that menu is already gone.
    if (menu)
        menu->deleteLater();
    menu = new QMenu(this);
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    // Shown only as a hint in the menu. Ctrl+C itself is handled by eventFilter, which calls the
    // same copySelection.
    copy->setShortcut(QKeySequence::Copy);
    copy->setShortcutVisibleInContextMenu(true);
    connect(copy, &QAction::triggered, this, &ToolBoxView::copySelection);
    menu->popup(event->globalPos());
}
