#include "graph_view.h"

#include <QPaintEngine>
#include <algorithm>
#include <cstdlib>
#include <utility>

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
    return !kept_ || !(faceOf(channel, box) == keptFace_);
}

QRegion GraphView::changedPart(const Channel& channel, const Face& to, const QString& label) {
    const Face& from = keptFace_;
    const QRect whole(0, 0, to.box.X, to.box.Y);
    if (!kept_ || !(from.box == to.box) || from.settings != to.settings) {
        return whole;
    }
    // Between a bar's old and new edge; from one pixel on each side of a live line's two-pixel
    // pen, which smooths into its neighbours.
    const auto span = [](int a, int b) { return std::pair(std::min(a, b), std::abs(a - b)); };
    QRegion part;
    switch (kind_) {
        case GraphKind::DeadZone:
            return from == to ? QRegion() : deadZoneChange(*kept_, channel, label, to.box);
        case GraphKind::Input: {
            const auto [x, width] = span(from.moving[0], to.moving[0]);
            part = QRect(x, 0, width, to.box.Y);
            break;
        }
        case GraphKind::Output: {
            const auto [y, height] = span(from.moving[0], to.moving[0]);
            part = QRect(0, y, to.box.X, height);
            break;
        }
        case GraphKind::Adjustment:
            if (from.moving == to.moving) {
                return {};
            }
            for (const Face* face : {&from, &to}) {
                part += QRect(10 + face->moving[0] - 2, 0, 5, to.box.Y);
                part += QRect(0, face->moving[1] - 2, to.box.X, 5);
            }
            break;
    }
    return part & whole;
}

QRegion GraphView::deadZoneChange(const Channel& from, const Channel& to, const QString& label, GuiSize box) {
    // Whole columns, like the bars' strips: a region of one band paints in fewer, simpler parts
    // than one that the text's row cuts into three.
    DeadZoneText::ColumnSpans columns;
    if (!text_.changedColumns(deadZoneTextArea(box), keptLabel_, label, columns)) {
        return QRect(0, 0, box.X, box.Y);
    }
    const DeadZoneBars a = deadZoneBars(from, box);
    const DeadZoneBars b = deadZoneBars(to, box);
    for (const auto& [x, y] :
         {std::pair(a.rawWidth, b.rawWidth), std::pair(a.startShadeWidth, b.startShadeWidth),
          std::pair(a.endShadeX, b.endShadeX)}) {
        columns.append(std::minmax(x, y));
    }
    return columnsOf(columns, box);
}

QRegion GraphView::columnsOf(DeadZoneText::ColumnSpans& spans, GuiSize box) {
    // Merged into the region's own rectangles at once: a union per span costs far more.
    std::sort(spans.begin(), spans.end());
    QVarLengthArray<QRect, 64> rects;
    for (auto [left, right] : spans) {
        left = std::max(left, 0);
        right = std::min(right, box.X);
        if (left >= right) {
            continue;
        }
        if (!rects.isEmpty() && left <= rects.back().right() + 1) {
            rects.back().setRight(std::max(rects.back().right(), right - 1));
        } else {
            rects.append(QRect(left, 0, right - left, box.Y));
        }
    }
    QRegion region;
    region.setRects(rects.constData(), static_cast<int>(rects.size()));
    return region;
}

QRegion GraphView::keep(const Channel& channel, GuiSize box) {
    const Face face = faceOf(channel, box);
    if (kept_ && face == keptFace_) {
        kept_ = channel;  // a resting pedal repeats its readings: nothing moves, not even the text
        return {};
    }
    // The text is made once per reading, not again for every part painted.
    QString label = kind_ == GraphKind::DeadZone ? deadZoneText(channel) : QString();
    const QRegion part = changedPart(channel, face, label);
    kept_ = channel;
    keptFace_ = face;
    keptLabel_ = std::move(label);
    return part;
}

void GraphView::paint(const Channel& channel, QPainter& painter, GuiSize box, const QColor& background,
                      const QColor& ink) {
    keep(channel, box);
    paintKept(channel, painter, box, background, ink);
}

void GraphView::paintKept(const Channel& channel, QPainter& painter, GuiSize box, const QColor& background,
                          const QColor& ink) {
    if (!kept_ || !(keptFace_.box == box)) {
        keep(channel, box);
    }
    const Channel& shown = *kept_;
    switch (kind_) {
        case GraphKind::DeadZone:
            paintDeadZone(shown, painter, box, text_, keptLabel_);
            break;
        case GraphKind::Input:
            paintInput(shown, painter, box);
            break;
        case GraphKind::Output:
            paintOutput(shown, painter, box);
            break;
        case GraphKind::Adjustment:
            paintAdjustment(shown, painter, box, background, ink);
            break;
    }
}

void GraphView::paintAdjustment(const Channel& channel, QPainter& painter, GuiSize box,
                                const QColor& background, const QColor& ink) {
    if (!isDrawableBox(box)) {
        return;
    }
    const LayerKey key{box,        curveSettings(channel), background.rgba(),
                       ink.rgba(), surfaceFormat(painter), painter.device()->devicePixelRatioF()};
    if (layer_.isNull() || !(key == layerKey_)) {
        layer_ = QImage(qRound(box.X * key.pixelRatio), qRound(box.Y * key.pixelRatio), key.format);
        layer_.setDevicePixelRatio(key.pixelRatio);
        layer_.fill(background);
        QPainter layerPainter(&layer_);
        paintAdjustmentSettings(channel, layerPainter, box, ink);
        layerKey_ = key;
    }
    painter.drawImage(QPointF(0, 0), layer_);
    paintAdjustmentLive(channel, painter, box);
}
