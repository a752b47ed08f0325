#include "picture_box.h"

#include <QPainter>

namespace {
const QColor kBorderColor(100, 100, 100);
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAutoFillBackground(true);
}

void PictureBox::setBordered(bool bordered) {
    bordered_ = bordered;
    scaledImage_ = QPixmap();
    update();
}

void PictureBox::setPaintCallback(PaintCallback callback) {
    paintCallback_ = std::move(callback);
    update();
}

void PictureBox::setImage(const QImage& image) {
    image_ = image;
    scaledImage_ = QPixmap();
    update();
}

QRect PictureBox::clientRect() const {
    return bordered_ ? rect().adjusted(1, 1, -1, -1) : rect();
}

void PictureBox::resizeEvent(QResizeEvent* event) {
    scaledImage_ = QPixmap();
    QWidget::resizeEvent(event);
}

void PictureBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = clientRect();
    painter.setClipRect(client);
    drawImage(painter);
    if (paintCallback_) {
        painter.save();
        painter.translate(client.topLeft());
        paintCallback_(painter, size());
        painter.restore();
    }
    if (bordered_) {
        painter.setClipping(false);
        painter.setPen(kBorderColor);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

void PictureBox::drawImage(QPainter& painter) {
    if (image_.isNull()) {
        return;
    }
    const QRect client = clientRect();
    if (scaledImage_.isNull()) {
        const qreal pixelRatio = devicePixelRatioF();
        scaledImage_ = QPixmap::fromImage(
            image_.scaled(client.size() * pixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        scaledImage_.setDevicePixelRatio(pixelRatio);
    }
    QRect target(QPoint(), scaledImage_.deviceIndependentSize().toSize());
    target.moveCenter(client.center());
    painter.drawPixmap(target.topLeft(), scaledImage_);
}
