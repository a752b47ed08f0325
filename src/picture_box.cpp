/*
 * Paints a box either from a scaled, centred copy of its image or through a paint callback, with
 * an optional one-pixel frame around both. Every paint goes through paintPart, which clips image
 * and callback to the inside of the frame and widens the clip to draw the frame only when the part
 * reaches it. The scaled pixmap is a cache: setImage, setBordered and every resize drop it, and
 * drawImage rebuilds it on the next paint. An opaque box fills its own background, either once
 * over the bounding rectangle or once per rectangle of the region.
 */
#include "picture_box.h"

#include <QPaintEvent>
#include <QPainter>

namespace {
const QColor kBorderColor(100, 100, 100);
}

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    // A box that is not opaque has Qt fill its background before paintEvent runs, so paintPart
    // need not paint one.
    setAutoFillBackground(true);
}

void PictureBox::setBordered(bool bordered) {
    bordered_ = bordered;
    // The frame moves the client area one pixel in on each side, so the cached scale no longer
    // fits.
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

void PictureBox::setOpaque(bool opaque) {
    opaque_ = opaque;
    // With this attribute Qt paints nothing beneath the box, so paintEvent must fill every
    // repainted pixel itself.
    setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    update();
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    if (!opaque_) {
        // Qt has already cleared the background and clipped the painter to the region, so one pass
        // over the whole box is enough.
        paintPart(painter, rect());
        return;
    }
    // The paint is clipped to the region anyway, so one pass over its bounding rectangle changes
    // only the region's pixels.
    if (partsTogether_) {
        const QRect whole = event->region().boundingRect();
        // Only the client area gets the background; any frame pixels in the region are drawn by
        // drawFrame.
        painter.fillRect(whole & clientRect(), palette().brush(backgroundRole()));
        paintPart(painter, whole);
        return;
    }
    for (const QRect& part : event->region()) {
        painter.fillRect(part & clientRect(), palette().brush(backgroundRole()));
        paintPart(painter, part);
    }
}

void PictureBox::paintPart(QPainter& painter, const QRect& part) {
    const QRect client = clientRect();
    painter.setClipRect(client & part);
    drawImage(painter);
    if (paintCallback_) {
        painter.save();
        painter.translate(client.topLeft());
        paintCallback_(painter, size());
        painter.restore();
    }
    // The frame is drawn only when the part reaches outside the client area: a part at (0,0) of
    // 10×10 on a bordered box touches row 0 and column 0, while a part wholly inside skips it.
    if (bordered_ && !client.contains(part)) {
        painter.setClipRect(part);
        drawFrame(painter);
    }
}

void PictureBox::drawFrame(QPainter& painter) {
    // Four one-pixel fills: the same pixels as an outline, at a fraction of the cost.
    const QRect r = rect();
    painter.fillRect(r.left(), r.top(), r.width(), 1, kBorderColor);
    painter.fillRect(r.left(), r.bottom(), r.width(), 1, kBorderColor);
    // The side columns start one row down and are two rows shorter, so the corners filled by the
    // top and bottom rows are not filled again: a box 10 high gets rows 0 and 9 and columns over
    // rows 1 to 8.
    painter.fillRect(r.left(), r.top() + 1, 1, r.height() - 2, kBorderColor);
    painter.fillRect(r.right(), r.top() + 1, 1, r.height() - 2, kBorderColor);
}

void PictureBox::drawImage(QPainter& painter) {
    if (image_.isNull()) {
        return;
    }
    const QRect client = clientRect();
    if (scaledImage_.isNull()) {
        // The image is scaled to physical pixels: a 200×100 client at ratio 2 gives at most
        // 400×200, drawn back at 200×100 logical pixels by the ratio set next.
        const qreal pixelRatio = devicePixelRatioF();
        scaledImage_ = QPixmap::fromImage(
            image_.scaled(client.size() * pixelRatio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        scaledImage_.setDevicePixelRatio(pixelRatio);
    }
    QRect target(QPoint(), scaledImage_.deviceIndependentSize().toSize());
    // Keeping the aspect ratio leaves a margin on one axis; centring splits it evenly on both
    // sides.
    target.moveCenter(client.center());
    painter.drawPixmap(target.topLeft(), scaledImage_);
}
