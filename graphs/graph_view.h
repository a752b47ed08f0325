#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <array>

#include "channel.h"

enum class GraphKind { DeadZone, Input, Output, Adjustment };

// One picture box's graph as a window shows it, painted with the same pixels as the paint
// functions of channel_graphs.h. It remembers what its last paint showed, so that a repaint
// which would change no pixel can be left out, and it keeps the response-curve plot's frame,
// ticks, curve and dots, which follow the settings alone, in an image that is drawn again only
// when a setting, the box's size, its background or the surface's pixel format changes.
class GraphView {
public:
    explicit GraphView(GraphKind kind) : kind_(kind) {}

    // True when a paint of the channel now would show something else than the last one did.
    bool changes(const Channel& channel, GuiSize box) const;

    // Paints over a box filled with `background`, as a picture box fills itself before it paints;
    // the painter's origin lies on the box's outer corner.
    void paint(const Channel& channel, QPainter& painter, GuiSize box, const QColor& background);

private:
    // Everything a paint of this kind takes from the channel and the box, in the pixels it lands on
    // where a reading moves less than a pixel most of the time.
    struct Face {
        GuiSize box;
        std::array<int32_t, 5> moving{};
        std::array<int32_t, 15> settings{};
        bool operator==(const Face&) const = default;
    };
    // What the cached plot image was drawn from.
    struct LayerKey {
        GuiSize box;
        std::array<int32_t, 15> settings{};
        QRgb background = 0;
        QImage::Format format = QImage::Format_Invalid;
        qreal pixelRatio = 0;
        bool operator==(const LayerKey&) const = default;
    };

    Face faceOf(const Channel& channel, GuiSize box) const;
    void paintAdjustment(const Channel& channel, QPainter& painter, GuiSize box, const QColor& background);

    GraphKind kind_;
    bool painted_ = false;
    Face shown_;
    QImage layer_;
    LayerKey layerKey_;
};
