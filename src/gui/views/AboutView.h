#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QSvgWidget;

// The About window: the logo for the theme in force, the application's name and version, what
// it does, what it is built with and its rights notice, with buttons to the licence and to close.
// It opens over the middle of the window it belongs to, Escape closes it, and it is deleted
// when it closes.
class AboutView : public QWidget {
    Q_OBJECT

public:
    explicit AboutView(const QString& version, QWidget* parent = nullptr);

    // "light" shows the blue logo, "dark" the white one.
    void updateTheme(const QString& theme);

    // The resource path of the logo shown.
    QString logoPath() const { return logo_path_; }
    QSvgWidget* logo() const { return logo_; }
    QLabel* title_label() const { return title_label_; }
    QLabel* description_label() const { return description_label_; }
    QLabel* attribution_label() const { return attribution_label_; }
    QLabel* rights_label() const { return rights_label_; }
    QPushButton* license_button() const { return license_button_; }
    QPushButton* close_button() const { return close_button_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void loadLogo(const QString& path);

    QSvgWidget* logo_;
    QLabel* title_label_;
    QLabel* description_label_;
    QLabel* attribution_label_;
    QLabel* rights_label_;
    QPushButton* license_button_;
    QPushButton* close_button_;
    QString logo_path_;
};
