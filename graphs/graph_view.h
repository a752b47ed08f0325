#pragma once

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRegion>
#include <array>
#include <optional>

#include "channel.h"
#include "dead_zone_text.h"

enum class GraphKind { DeadZone, Input, Output, Adjustment };

// One picture box's graph as a window shows it, painted with the same pixels as the paint
// functions of channel_graphs.h. It keeps the channel it last showed or was asked to show, so
// that a repaint covers only the pixels that change and draws exactly what they were worked out
// from, and it keeps the response-curve plot's frame,
// ticks, curve and dots, which follow the settings alone, in an image that is drawn again only
// when a setting, the box's size, its colours or the surface's pixel format changes.
class GraphView {
public:
    explicit GraphView(GraphKind kind) : kind_(kind) {}
    GraphKind kind() const { return kind_; }

    // True when a paint of the channel now would show something else than the kept one does.
    bool changes(const Channel& channel, GuiSize box) const;

    // Keeps the channel as it is now for the next paints and gives the part of the box, in box
    // coordinates, whose pixels then change: empty when none, the whole box when a setting, the
    // size or nothing was shown before. The dead-zone box, a strip between a bar's old and new
    // edge, or the old and new places of the live lines.
    QRegion keep(const Channel& channel, GuiSize box);

    // Paints over a box filled with `background`, as a picture box fills itself before it paints,
    // the plot's frame and ticks in `ink`; the painter's origin lies on the box's outer corner.
    // Keeps the channel as keep() does.
    void paint(const Channel& channel, QPainter& painter, GuiSize box, const QColor& background,
               const QColor& ink = Qt::black);
    // The same with the kept channel, or with `channel` when none is kept for this size yet.
    void paintKept(const Channel& channel, QPainter& painter, GuiSize box, const QColor& background,
                   const QColor& ink = Qt::black);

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
        QRgb ink = 0;
        QImage::Format format = QImage::Format_Invalid;
        qreal pixelRatio = 0;
        bool operator==(const LayerKey&) const = default;
    };

    Face faceOf(const Channel& channel, GuiSize box) const;
    QRegion changedPart(const Channel& channel, const Face& to, const QString& label);
    QRegion deadZoneChange(const Channel& from, const Channel& to, const QString& label, GuiSize box);
    // Full-height columns of the box, from spans in any order.
    static QRegion columnsOf(DeadZoneText::ColumnSpans& spans, GuiSize box);
    void paintAdjustment(const Channel& channel, QPainter& painter, GuiSize box, const QColor& background,
                         const QColor& ink);

    GraphKind kind_;
    std::optional<Channel> kept_;
    Face keptFace_;
    QString keptLabel_;  // the dead-zone text of the kept channel
    DeadZoneText text_;
    QImage layer_;
    LayerKey layerKey_;
};
