#include "views/QuorixUpdaterView.h"

#include "app/AppIdentity.h"
#include "presenters/QuorixUpdaterPresenter.h"
#include "shell/MainWindow.h"
#include "ui_updater_view.h"

#include <QIcon>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSvgRenderer>

#include <algorithm>

namespace {

// The logo drawn with its aspect ratio kept into the part of the label that lies inside the
// window (the label reaches 20 pixels past the window's left, right and top edges), with a
// margin; the rest of the picture is transparent, so scaling it to the label changes nothing.
QPixmap logoPicture(const QString& path, const QSize& size, qreal ratio) {
    QPixmap picture(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(32, 32, size.width() - 64, 84));
    return picture;
}

} // namespace

QuorixUpdaterView::QuorixUpdaterView(MainWindow* main_window, bool startup)
    : QWidget(main_window, Qt::Window | Qt::WindowStaysOnTopHint)
    , ui(std::make_unique<Ui::QuorixUpdaterView>())
    , startup_(startup) {
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::ApplicationModal);
    setFixedSize(270, 225);
    setWindowIcon(QIcon(QStringLiteral(":/quorix-icon")));
    setWindowTitle(QStringLiteral("Quorix Spectroscopy v") + AppIdentity::versionString());
    // The white logo on a dark palette, where the blue one would not stand out.
    const QPalette colours = palette();
    const bool light = colours.color(QPalette::WindowText).lightness() <
                       colours.color(QPalette::Window).lightness();
    const QString logoPath =
        light ? QStringLiteral(":/quorix-logo") : QStringLiteral(":/quorix-logo-white-svg");
    ui->logo->setPixmap(logoPicture(logoPath, ui->logo->size(), devicePixelRatioF()));
    presenter_ = new QuorixUpdaterPresenter(this, main_window);
    connect(ui->download_button, &QPushButton::clicked, presenter_,
            &QuorixUpdaterPresenter::goToDownloadPage);
    connect(ui->dont_show_again_checkbox, &QCheckBox::toggled, presenter_,
            &QuorixUpdaterPresenter::dontShowAgainToggled);
    fitTexts();
    show();
}

void QuorixUpdaterView::fitTexts() {
    const QList<QWidget*> texts = {ui->software_found_label, ui->download_button,
                                   ui->dont_show_again_checkbox};
    for (QWidget* text : texts) {
        text->setFont(QFont());
        QFont font = text->font();
        // The box may reach past the window's right edge; only the visible part counts.
        const int room = std::min(text->width(), width() - text->x());
        while (text->sizeHint().width() > room && font.pointSizeF() > 6.0) {
            font.setPointSizeF(font.pointSizeF() - 0.5);
            text->setFont(font);
        }
    }
}

QuorixUpdaterView::~QuorixUpdaterView() = default;

void QuorixUpdaterView::softwareFound(const QString& version) {
    presenter_->softwareFound(version);
}

void QuorixUpdaterView::softwareNotFound() {
    presenter_->softwareNotFound();
}

QLabel* QuorixUpdaterView::logo() const {
    return ui->logo;
}
QLabel* QuorixUpdaterView::software_found_label() const {
    return ui->software_found_label;
}
QPushButton* QuorixUpdaterView::download_button() const {
    return ui->download_button;
}
QCheckBox* QuorixUpdaterView::dont_show_again_checkbox() const {
    return ui->dont_show_again_checkbox;
}
