/*
 * Runs the peak finder window. The constructor binds the generated form's widgets to members and
 * creates the presenter, passing the plot view's presenter when a main window and plot view exist.
 * initUI then sets up the window and shows it. The view keeps no condition values: editing
 * finished on any edit, Reset and Close each forward to the presenter, which reads and fills the
 * edits.
 */
#include "views/PeakFinderView.h"

#include "presenters/PeakFinderPresenter.h"
#include "shell/MainWindow.h"
#include "ui_peak_finder_parameters.h"
#include "views/SpectrometerPlotView.h"

#include <QDoubleValidator>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <limits>

PeakFinderView::PeakFinderView(MainWindow* window)
    : QWidget(window, Qt::Window)
    , ui(std::make_unique<Ui::PeakFinderParameters>())
    , main_window(window) {
    ui->setupUi(this);
    height_edit = ui->height_edit;
    threshold_edit = ui->threshold_edit;
    prominence_edit = ui->prominence_edit;
    width_edit = ui->width_edit;
    okay_button = ui->okay_button;
    reset_button = ui->reset_button;
    // Must be filled before initUI, which sets the validator and the connections on each listed
    // edit.
    edits = {height_edit, threshold_edit, prominence_edit, width_edit};

    SpectrometerPlotView* plot_view = main_window ? main_window->plot_view() : nullptr;
    // Parented to this view, so it is deleted with it; it is created before initUI because
    // populateWithValues there already calls it.
    presenter_ = new PeakFinderPresenter(this, main_window,
                                         plot_view ? plot_view->presenter : nullptr, this);
    initUI();
}

PeakFinderView::~PeakFinderView() = default;

void PeakFinderView::initUI() {
    // A title bar with only the close button, above all other windows.
    setWindowFlags((windowFlags() & ~(Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint |
                                      Qt::WindowMinMaxButtonsHint)) |
                   Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::NonModal);
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    // The size is fixed before fitHeading, which measures against width().
    setFixedSize(200, 170);
    fitHeading();

    // Numbers from 1 up, without an upper limit. Anything below 1 stays incomplete, so an edit
    // holding it never reports that editing finished; a minus sign is refused outright.
    auto* validator = new QDoubleValidator(this);
    validator->setObjectName(QStringLiteral("peak_validator"));
    // With the C locale a dot is the decimal separator whatever the system's locale.
    validator->setLocale(QLocale::c());
    validator->setBottom(1.0);
    validator->setTop(std::numeric_limits<double>::infinity());
    // One validator, owned by this view, is shared by all four edits.
    for (QLineEdit* edit : edits)
        edit->setValidator(validator);

    makeConnections();
    // Filled after the connections; setting text from code emits no editingFinished, so this
    // applies nothing.
    populateWithValues();
    show();
}

void PeakFinderView::fitHeading() {
    // The window's width is fixed: the heading's font shrinks, in half points, until the whole
    // heading fits between the margins.
    QLabel* heading = ui->heading_label;
    // Without a layout the whole width counts as room.
    const QMargins margins = layout() ? layout()->contentsMargins() : QMargins();
    const int room = width() - margins.left() - margins.right();
    QFont font = heading->font();
    // A font sized in pixels reports a point size of -1; such a heading is left unchanged.
    if (font.pointSizeF() <= 0)
        return;
    // For example, at 10 pt with the text too wide, the size steps 9.5, 9.0 and so on until it
    // fits; it stops at 6 pt even if the text is still too wide.
    while (QFontMetrics(font).horizontalAdvance(heading->text()) > room && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    heading->setFont(font);
}

void PeakFinderView::makeConnections() {
    connect(reset_button, &QPushButton::clicked, this, &PeakFinderView::resetValues);
    // A lambda, so that the call reaches this class's own close, which applies the edits first,
    // rather than QWidget::close.
    connect(okay_button, &QPushButton::clicked, this, [this] { close(); });
    for (QLineEdit* edit : edits)
        connect(edit, &QLineEdit::editingFinished, this, &PeakFinderView::updatePeakProperties);
}

void PeakFinderView::populateWithValues() {
    presenter_->populateWithValues();
}

void PeakFinderView::resetValues() {
    presenter_->resetValues();
}

void PeakFinderView::updatePeakProperties() {
    presenter_->updatePeakProperties();
}

// QWidget::close is not virtual, so a call through a QWidget pointer skips the apply step.
bool PeakFinderView::close() {
    updatePeakProperties();
    return QWidget::close();
}
