#pragma once

#include <QWidget>
#include <functional>

class CompositorWatch;

// The overlay's picture while another window (the game) is active: a window the window manager
// does not manage, so no manager can stack a focused fullscreen window above it, and one that
// never takes the focus. It shows only what the paint callback draws: its background is
// see-through through a compositor, and without one the window is cut to the picture. A click
// on it is told; what follows is the overlay's business.
class FloatingPicture : public QWidget {
    Q_OBJECT

public:
    using PaintCallback = std::function<void(QPainter& painter)>;

    FloatingPicture(QSize size, PaintCallback paint);
    ~FloatingPicture() override;

    // Shows the picture with its top-left corner at `screenPosition`, above every window.
    void showAt(QPoint screenPosition);
    // Paints the picture again at once; its shape follows the rows shown.
    void refresh();

    // See-through pixels through a compositor (else through a window mask shaped to the picture);
    // follows a compositor that starts or stops while the picture is open.
    bool isTranslucent() const { return translucent_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    // Cut to the picture without a compositor; whole with one.
    void shapeToPicture();

    PaintCallback paint_;
    CompositorWatch* compositor_;
    bool translucent_;
};
