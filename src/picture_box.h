#pragma once

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <functional>

// A box the window paints itself (the pedal graphs) or that shows an image scaled to fit with its
// proportions kept (the logo). A graph box carries its pedal's tag in the "tag" property, like
// every other pedal control. A bordered box draws a 1-pixel frame and hands the painter to the
// paint callback with its origin on the first pixel inside the frame and clipped to the inside,
// so a graph laid out for the box's outer size loses whatever falls onto or beyond the frame.
class PictureBox : public QWidget {
    Q_OBJECT

public:
    // `outerSize` is the whole box, frame included.
    using PaintCallback = std::function<void(QPainter& painter, QSize outerSize)>;

    explicit PictureBox(QWidget* parent = nullptr);

    bool isBordered() const { return bordered_; }
    void setBordered(bool bordered);

    // Paints every pixel of what it is asked to repaint itself, background and frame included,
    // so that nothing beneath it is painted first; for a graph that repaints small parts often.
    void setOpaque(bool opaque);
    // An opaque box paints each rectangle of what it repaints under a clip of its own, since a
    // clip of many rectangles makes the raster engine draw an image span by span. A callback that
    // draws no image may paint them all in one go instead, which costs one pass instead of many.
    void setPartsPaintedTogether(bool together) { partsTogether_ = together; }

    void setPaintCallback(PaintCallback callback);
    void setImage(const QImage& image);

    // The inside of the frame, or the whole box when it has none.
    QRect clientRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void drawImage(QPainter& painter);
    void paintPart(QPainter& painter, const QRect& part);
    void drawFrame(QPainter& painter);

    bool bordered_ = false;
    bool opaque_ = false;
    bool partsTogether_ = false;
    PaintCallback paintCallback_;
    QImage image_;
    QPixmap scaledImage_;  // image_ fitted to the client area, made again when the box resizes
};
