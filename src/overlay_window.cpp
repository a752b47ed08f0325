#include "overlay_window.h"

#include <QPainter>
#include <algorithm>

#include "layout_fonts.h"
#include "media.h"
#include "native_desktop.h"
#include "overlay_picture.h"

namespace {

// The window's own sans-serif face.
QString fontFamily() {
    return dialogFont().family();
}

constexpr Qt::WindowFlags kActiveFlags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                         Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint;

const QRect kPictureGeometry(28, 13, 617, 821);

QFont scaleFont() {
    QFont font(fontFamily());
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
      floating_(std::make_unique<FloatingPicture>(kPictureGeometry.size(),
                                                  [this](QPainter& painter) { paintPicture(painter); })),
      desktop_(new ActiveWindowWatch(this)) {
    setWindowTitle(QStringLiteral("Quorvane Overlay"));
    setFixedSize(689, 904);
    QFont font(fontFamily());
    font.setPointSizeF(8.25);
    setFont(font);
    floating_->setFont(font);
    connect(floating_.get(), &FloatingPicture::clicked, this, &OverlayWindow::showDialog);
    connect(desktop_, &ActiveWindowWatch::changed, this, &OverlayWindow::followActivation);

    picture_->setObjectName(QStringLiteral("pictureBox1"));
    picture_->setGeometry(kPictureGeometry);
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
    paintOverlayPicture(painter, scaleBar_->value(), rows, pieces, fontFamily());
}

void OverlayWindow::refresh() {
    if (floating_->isVisible()) {
        floating_->refresh();  // the rows shown may have changed, and with them its shape
    } else {
        picture_->repaint();
    }
}

bool OverlayWindow::event(QEvent* event) {
    if (event->type() == QEvent::ActivationChange) {
        followActivation();
    }
    return QWidget::event(event);
}

void OverlayWindow::followActivation() {
    if (!isVisible()) {
        // A window manager behind with its events may focus the dialog it was asked to before the
        // dialog was hidden; the user comes back to it through the picture only.
        return;
    }
    if (isActiveWindow()) {
        activated_ = true;
        floating_->hide();
    } else if (activated_ && !windowManagerKeepsActive(this)) {
        // Not while the window manager only holds the keyboard to move the window: the user is
        // dragging the dialog.
        floatPicture();
    }
}

void OverlayWindow::floatPicture() {
    activated_ = false;
    floating_->showAt(screenPositionOf(picture_));
    // Hidden, not reshaped: a managed window, whatever it looks like, may be stacked below the
    // game by the window manager. The window keeps its place for its return.
    hide();
}

void OverlayWindow::showDialog() {
    // Where the picture floats now, the dialog's picture lies once the window manager has put
    // the border around it (the window's position is its client area's: static gravity).
    setGeometry(QRect(floating_->pos() - picture_->pos(), size()));
    show();
    raise();
    activateWindow();
    // The floating picture stays until the dialog is active: a window manager that refuses the
    // activation leaves the picture where the user sees it.
}
