/*
 * Builds the About window as a grid of a logo, four text labels and a button row. The logo is
 * picked in the constructor by comparing the palette's text and window lightness, and can be
 * swapped later through updateTheme by theme name. loadLogo is the single place that loads the
 * SVG, keeps its aspect ratio and records the path that logoPath reports. showEvent places the
 * window over the middle of its parent's top-level window whenever the program itself shows it.
 */
#include "views/AboutView.h"

#include "app/AppIdentity.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QSvgRenderer>
#include <QSvgWidget>

namespace {

// Resource aliases: the blue logo goes with light palettes, the white one with dark palettes.
const QString BLUE_LOGO = QStringLiteral(":/quorix-logo-blue-svg");
const QString WHITE_LOGO = QStringLiteral(":/quorix-logo-white-svg");

// The label is owned by `parent` and wraps its text, so long text breaks to the column's width
// instead of widening the window.
QLabel* wrappedLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// Qt::Window makes this a separate top-level window even when it has a parent.
AboutView::AboutView(const QString& version, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    // Closing deletes the object, so a caller must not use its pointer after the window is closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About"));
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));

    logo_ = new QSvgWidget(this);
    title_label_ =
        new QLabel(AppIdentity::applicationName() + QStringLiteral(" v") + version, this);
    QFont titleFont = title_label_->font();
    titleFont.setWeight(QFont::DemiBold);
    title_label_->setFont(titleFont);
    title_label_->setStyleSheet(QStringLiteral("font-size: 18pt;"));
    description_label_ = wrappedLabel(
        QStringLiteral("Application for performing spectroscopy measurements using the Quorix "
                       "Spectrometer."),
        this);
    attribution_label_ = wrappedLabel(
        QStringLiteral("Built with the Qt 5 application framework, the Qwt plotting library and "
                       "the Eigen linear algebra library, with icons from Material Design "
                       "Icons, Font Awesome, Phosphor Icons and Elusive Icons. Their terms are "
                       "set out in the software licence."),
        this);
    rights_label_ = wrappedLabel(
        QStringLiteral("Copyright \u00A9 2026 Quorix Spectroscopy developers. Released under the "
                       "MIT License."),
        this);
    license_button_ = new QPushButton(QStringLiteral("License"), this);
    close_button_ = new QPushButton(QStringLiteral("Close"), this);
    connect(close_button_, &QPushButton::clicked, this, &QWidget::close);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Escape and the Close button both end in close(), which with WA_DeleteOnClose also deletes
    // the window.
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(license_button_);
    buttons->addWidget(close_button_);

    auto* grid = new QGridLayout(this);
    // The logo spans rows 0 to 3 of column 0, beside the four labels in column 1, and the buttons
    // sit under the labels in row 4.
    grid->addWidget(logo_, 0, 0, 4, 1);
    grid->addWidget(title_label_, 0, 1);
    grid->addWidget(description_label_, 1, 1);
    grid->addWidget(attribution_label_, 2, 1);
    grid->addWidget(rights_label_, 3, 1);
    grid->addLayout(buttons, 4, 1, Qt::AlignRight);
    grid->setContentsMargins(18, 18, 18, 14);
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(10);
    // Column 1 takes any extra width, and its minimum of 400 pixels gives the wrapped labels room
    // beside the logo column's 300.
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, 300);
    grid->setColumnMinimumWidth(1, 400);

    // A light palette draws dark text on a light window.
    const QPalette palette = QApplication::palette();
    // QColor lightness runs from 0 to 255; black text (0) on a near-white window (about 240)
    // counts as light and gets the blue logo.
    const bool light = palette.color(QPalette::WindowText).lightness() <
                       palette.color(QPalette::Window).lightness();
    loadLogo(light ? BLUE_LOGO : WHITE_LOGO);
}

void AboutView::showEvent(QShowEvent* event) {
    // Over the middle of the window it was opened from, not wherever the desktop puts it.
    if (!event->spontaneous() && parentWidget()) {
        const QRect over = parentWidget()->window()->frameGeometry();
        move(over.center() - QPoint(width() / 2, height() / 2));
    }
    QWidget::showEvent(event);
}

// Any string other than "light" or "dark" leaves the current logo in place.
void AboutView::updateTheme(const QString& theme) {
    if (theme == QLatin1String("light"))
        loadLogo(BLUE_LOGO);
    else if (theme == QLatin1String("dark"))
        loadLogo(WHITE_LOGO);
}

// The aspect-ratio mode is set after every load, so the logo scales without distortion inside the
// widget. Storing the path here keeps logoPath in step with what is shown.
void AboutView::loadLogo(const QString& path) {
    logo_->load(path);
    logo_->renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
    logo_path_ = path;
}
