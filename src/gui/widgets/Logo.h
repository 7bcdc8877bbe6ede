#pragma once

#include <QLabel>
#include <QPixmap>

// A picture in a styled panel, scaled smoothly to the space inside the frame with its aspect ratio
// kept, and centred.
class Logo : public QLabel {
    Q_OBJECT

public:
    explicit Logo(const QPixmap& image = {}, QWidget* parent = nullptr);

    void setImage(const QPixmap& image);
    QPixmap image() const { return image_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap image_;
};
