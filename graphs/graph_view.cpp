#include "graph_view.h"

#include <QPaintEngine>
#include <algorithm>

#include "channel_graphs.h"
#include "graph_geometry.h"

namespace {

std::array<int32_t, 15> curveSettings(const Channel& c) {
    std::array<int32_t, 15> s{c.CalcType,       c.Exponent, c.OnePointValue,
                              c.OnePointOffset, c.selected, c.BrakeOutputLimit};
    std::copy(c.MultiPointArray.begin(), c.MultiPointArray.end(), s.begin() + 6);
    return s;
}

// The surface the painter really draws on: the image behind a widget's paint, or the image
// itself. The plot image takes its pixel format, so that what is drawn into it blends exactly as
// it would have on the surface.
QImage::Format surfaceFormat(QPainter& painter) {
    const QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image) {
        const QImage::Format format = static_cast<const QImage*>(device)->format();
        if (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) {
            return format;
        }
    }
    return QImage::Format_ARGB32_Premultiplied;
}

}  // namespace

GraphView::Face GraphView::faceOf(const Channel& c, GuiSize box) const {
    Face face{box};
    switch (kind_) {
        case GraphKind::DeadZone: {
            const DeadZoneBars bars = deadZoneBars(c, box);
            // The text shows both readings as numbers.
            face.moving = {bars.rawWidth, bars.startShadeWidth, bars.endShadeX, c.ChannelValueDeadZone,
                           c.ChannelValue};
            break;
        }
        case GraphKind::Input:
            face.moving[0] = inputBarWidth(c, box);
            break;
        case GraphKind::Output:
            face.moving[0] = outputBarTop(c, box);
            break;
        case GraphKind::Adjustment: {
            const AdjustmentPlot frame = adjustmentFrame(box);
            const LivePosition live = livePosition(c, frame);
            face.moving = {live.x, live.y};
            face.settings = curveSettings(c);
            break;
        }
    }
    return face;
}

bool GraphView::changes(const Channel& channel, GuiSize box) const {
    return !painted_ || !(faceOf(channel, box) == shown_);
}

void GraphView::paint(const Channel& channel, QPainter& painter, GuiSize box, const QColor& background) {
    switch (kind_) {
        case GraphKind::DeadZone:
            paintDeadZone(channel, painter, box);
            break;
        case GraphKind::Input:
            paintInput(channel, painter, box);
            break;
        case GraphKind::Output:
            paintOutput(channel, painter, box);
            break;
        case GraphKind::Adjustment:
            paintAdjustment(channel, painter, box, background);
            break;
    }
    shown_ = faceOf(channel, box);
    painted_ = true;
}

void GraphView::paintAdjustment(const Channel& channel, QPainter& painter, GuiSize box,
                                const QColor& background) {
    if (!isDrawableBox(box)) {
        return;
    }
    const LayerKey key{box, curveSettings(channel), background.rgba(), surfaceFormat(painter),
                       painter.device()->devicePixelRatioF()};
    if (layer_.isNull() || !(key == layerKey_)) {
        layer_ = QImage(qRound(box.X * key.pixelRatio), qRound(box.Y * key.pixelRatio), key.format);
        layer_.setDevicePixelRatio(key.pixelRatio);
        layer_.fill(background);
        QPainter layerPainter(&layer_);
        paintAdjustmentSettings(channel, layerPainter, box);
        layerKey_ = key;
    }
    painter.drawImage(QPointF(0, 0), layer_);
    paintAdjustmentLive(channel, painter, box);
}
