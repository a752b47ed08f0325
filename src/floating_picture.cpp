#include "floating_picture.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

#include "native_desktop.h"

namespace {

// Unmanaged on X11 (override-redirect): every window manager, and XWayland's compositor, keeps
// such a window above the windows it manages, a focused fullscreen one included. A tool tip's
// kind is never activated by being shown, on any platform.
constexpr Qt::WindowFlags kFloatingFlags =
    Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;

}  // namespace

FloatingPicture::FloatingPicture(QSize size, PaintCallback paint)
    : QWidget(nullptr, kFloatingFlags),
      paint_(std::move(paint)),
      compositor_(new CompositorWatch(this)),
      translucent_(compositor_->running()) {
    setFixedSize(size);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_QuitOnClose, false);
    // The window's pixel format is chosen when it is created, so it has alpha whether or not a
    // compositor runs now: one may start or stop while the picture is shown.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(compositor_, &CompositorWatch::runningChanged, this, [this](bool running) {
        translucent_ = running;
        shapeToPicture();
        update();
    });
}

FloatingPicture::~FloatingPicture() = default;

void FloatingPicture::showAt(QPoint screenPosition) {
    move(screenPosition);
    shapeToPicture();
    show();
    raise();
}

void FloatingPicture::refresh() {
    shapeToPicture();
    repaint();
}

void FloatingPicture::shapeToPicture() {
    if (translucent_) {
        clearMask();
    } else {
        QImage picture(size(), QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paint_(painter);
        painter.end();
        setMask(QBitmap::fromImage(picture.createAlphaMask(Qt::ThresholdAlphaDither)));
    }
}

void FloatingPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Without a compositor the mask cuts the background away instead, and the picture's soft
    // edges lie on the overlay's own colour, as in its active look.
    painter.fillRect(rect(), translucent_ ? QBrush(Qt::transparent) : palette().window());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint_(painter);
}

void FloatingPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        emit clicked();
    }
}
