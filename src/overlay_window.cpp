#include "overlay_window.h"

#include <QBitmap>
#include <QPainter>
#include <QWindow>
#include <algorithm>

#include "media.h"
#include "native_desktop.h"
#include "overlay_picture.h"

namespace {

const QString kFontFamily = QStringLiteral("Times New Roman");

constexpr Qt::WindowFlags kActiveFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;
constexpr Qt::WindowFlags kInactiveFlags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;

QFont scaleFont() {
    QFont font(kFontFamily);
    font.setPointSizeF(14.25);
    return font;
}

}  // namespace

OverlayWindow::OverlayWindow(const AdjustableParameters& parameters, Preferences& preferences,
                             ValueSource valueOf, QWidget* parent)
    : QWidget(parent, kActiveFlags),
      parameters_(parameters),
      preferences_(preferences),
      valueOf_(std::move(valueOf)),
      picture_(new PictureBox(this)),
      scalePanel_(new QWidget(this)),
      compositor_(new CompositorWatch(this)),
      translucent_(compositor_->running()) {
    setWindowTitle(QStringLiteral("Quorvane Overlay"));
    setFixedSize(689, 904);
    QFont font(kFontFamily);
    font.setPointSizeF(8.25);
    setFont(font);
    // The window's pixel format is chosen when it is created, so it has alpha whether or not a
    // compositor runs now: one may start or stop while the overlay is open.
    setAttribute(Qt::WA_TranslucentBackground);
    connect(compositor_, &CompositorWatch::runningChanged, this, [this](bool running) {
        translucent_ = running;
        showBackground();
    });

    picture_->setObjectName(QStringLiteral("pictureBox1"));
    picture_->setGeometry(28, 13, 617, 821);
    picture_->setAutoFillBackground(false);
    picture_->setPaintCallback([this](QPainter& painter, QSize) { paintPicture(painter); });
    buildScalePanel();

    if (preferences_.guiScale() != 0) {
        // A dword from the store may lie beyond int's range too.
        const uint32_t stored = std::min<uint32_t>(preferences_.guiScale(), kOverlayMaxScale);
        scaleBar_->setValue(clampOverlayScale(static_cast<int>(stored)));
    } else {
        preferences_.setGuiScale(static_cast<uint32_t>(scaleBar_->value()));
    }
    showScale(scaleBar_->value());
    connect(scaleBar_, &QScrollBar::valueChanged, this, [this](int percent) {
        picture_->repaint();
        showScale(percent);
        preferences_.setGuiScale(static_cast<uint32_t>(percent));
    });
}

void OverlayWindow::buildScalePanel() {
    scalePanel_->setObjectName(QStringLiteral("pan_scale"));
    scalePanel_->setGeometry(28, 840, 617, 40);
    auto* caption = new QLabel(QStringLiteral("Scale:"), scalePanel_);
    caption->setObjectName(QStringLiteral("label2"));
    caption->setFont(scaleFont());
    caption->move(3, 10);
    caption->adjustSize();
    scaleBar_ = new QScrollBar(Qt::Horizontal, scalePanel_);
    scaleBar_->setObjectName(QStringLiteral("hScrollBar1"));
    scaleBar_->setGeometry(60, 10, 494, 21);
    // A Qt scroll bar reaches its maximum whatever its page; the layout's 109 with a page of 10
    // lets the user reach 100.
    scaleBar_->setRange(kOverlayMinScale, kOverlayMaxScale);
    scaleBar_->setPageStep(10);
    scaleBar_->setSingleStep(1);
    scaleBar_->setValue(kOverlayDefaultScale);
    scaleLabel_ = new QLabel(scalePanel_);
    scaleLabel_->setObjectName(QStringLiteral("l_scaleperc"));
    scaleLabel_->setFont(scaleFont());
    scaleLabel_->move(557, 10);
}

void OverlayWindow::showScale(int percent) {
    scaleLabel_->setText(QString::number(percent) + '%');
    scaleLabel_->adjustSize();
}

void OverlayWindow::paintPicture(QPainter& painter) {
    std::vector<OverlayRow> rows;
    for (int k = 0; k < kKeyEventTypeCount; ++k) {
        const auto type = static_cast<KeyEventType>(k);
        if (parameters_.parameter(type).showOnOverlay) {
            rows.push_back({QString::fromStdString(parameterName(type)), valueOf_(type)});
        }
    }
    const OverlayPieces pieces{QImage(mediaPath("MINI-GUI-LOGO3")), GlobalResources::topImage,
                               GlobalResources::middleImage, QImage(mediaPath("MINI-GUI-BOTTOM"))};
    paintOverlayPicture(painter, scaleBar_->value(), rows, pieces, kFontFamily);
}

void OverlayWindow::refresh() {
    picture_->repaint();
    if (!activeLook_ && !translucent_) {
        shapeToPicture();  // the rows shown may have changed
    }
}

bool OverlayWindow::event(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        switchLook(isActiveWindow());
    } else if (event->type() == QEvent::Show) {
        // Shown once by the user's command, which activates it; never again by a repaint.
        setAttribute(Qt::WA_ShowWithoutActivating);
    }
    return QWidget::event(event);
}

void OverlayWindow::switchLook(bool active) {
    QWindow* window = windowHandle();
    if (active == activeLook_ || !window) {
        return;
    }
    activeLook_ = active;
    // Through the native window, which changes its border in place; QWidget would hide it. The
    // window manager keeps the client area, and so the picture, where it is: the window's
    // position is its client area's (static gravity), wherever the user dragged it.
    const Qt::WindowFlags flags = active ? kActiveFlags : kInactiveFlags;
    overrideWindowFlags(flags);
    window->setFlags(flags);
    scalePanel_->setVisible(active);
    showBackground();
}

void OverlayWindow::showBackground() {
    if (activeLook_ || translucent_) {
        clearMask();
    } else {
        shapeToPicture();
    }
    update();
}

void OverlayWindow::shapeToPicture() {
    QImage picture(picture_->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    paintPicture(painter);
    painter.end();
    const QRegion shape(QBitmap::fromImage(picture.createAlphaMask(Qt::ThresholdAlphaDither)));
    setMask(shape.translated(picture_->pos()));
}

void OverlayWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // Without a compositor the mask cuts the background away instead.
    const bool seeThrough = !activeLook_ && translucent_;
    painter.fillRect(rect(), seeThrough ? QBrush(Qt::transparent) : palette().window());
}
