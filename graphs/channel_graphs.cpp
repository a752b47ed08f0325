/*
 * Paints a channel's graphs with QPainter: the dead zone bar, the input and output bars and the
 * adjustment plot. Sizes and positions come ready-made from the geometry functions (deadZoneBars,
 * inputBarWidth, outputBarTop, adjustmentPlot, adjustmentFrame, livePosition) and colours from
 * GraphPalette; this code only draws them. Every public painter that draws first opens a BoxScope,
 * so the caller's painter state comes back unchanged on return. The adjustment plot is split into
 * layers: Settings draws the frame, ticks, curve and dots, Live draws only the two crossing lines,
 * and Both draws all of them.
 */
#include "channel_graphs.h"

#include "graph_geometry.h"
#include "graph_palette.h"

namespace {

// Keeps the caller's painter state and confines everything drawn to the box.
class BoxScope {
public:
    // The clip is intersected rather than replaced, so a clip the caller already set still holds;
    // antialiasing starts off so fills and the frame fall on whole pixels.
    BoxScope(QPainter& painter, GuiSize box) : painter(painter) {
        painter.save();
        painter.setClipRect(QRect(0, 0, box.X, box.Y), Qt::IntersectClip);
        painter.setRenderHint(QPainter::Antialiasing, false);
    }
    // Restoring takes back everything set inside the scope, including the inner clip, the
    // half-pixel translation and the font; copying is deleted so each save is restored exactly
    // once.
    ~BoxScope() { painter.restore(); }
    BoxScope(const BoxScope&) = delete;
    BoxScope& operator=(const BoxScope&) = delete;

private:
    QPainter& painter;
};

// A fill of (x, y, w, h) covers w x h pixels from (x, y); an empty one covers none.
void fill(QPainter& painter, int x, int y, int w, int h, const QBrush& brush) {
    if (w > 0 && h > 0) {
        painter.fillRect(x, y, w, h, brush);
    }
}

QFont deadZoneFont() {
    QFont font("Arial", 13, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);  // whatever sans face the machine has when Arial is missing
    return font;
}

void drawDot(QPainter& painter, QPoint centre, const QBrush& brush) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawEllipse(QRectF(centre.x() - 3, centre.y() - 3, 6, 6));
}

void drawFrameAndTicks(QPainter& painter, const AdjustmentPlot& plot, const QColor& ink) {
    painter.setPen(QPen(ink, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(10, 0, plot.width, plot.height);
    // Eleven ticks per axis, i = 0 to 10: the left ones end at the frame's edge x = 10, the bottom
    // ones hang below plot.height; major ticks are 10 px long, the others 5.
    for (int i = 0; i <= 10; ++i) {
        const int length = AdjustmentPlot::isMajorTick(i) ? 10 : 5;
        painter.drawLine(10 - length, plot.tickRows[i], 10, plot.tickRows[i]);
        painter.drawLine(plot.tickColumns[i], plot.height, plot.tickColumns[i], plot.height + length);
    }
}

void drawMark(QPainter& painter, const PlotMark& mark, const GraphPalette& palette) {
    switch (mark.kind) {
        case PlotMark::Kind::CurveLine:
            painter.setPen(palette.curvePen);
            painter.drawLine(mark.from, mark.to);
            break;
        case PlotMark::Kind::LiveLine:
            painter.setPen(palette.livePositionPen);
            painter.drawLine(mark.from, mark.to);
            break;
        case PlotMark::Kind::Dot:
            drawDot(painter, mark.from, palette.lightBlue);
            break;
        case PlotMark::Kind::SelectedDot:
            drawDot(painter, mark.from, palette.lightBlueSelected);
            break;
    }
}

enum class PlotLayers { Settings, Live, Both };

void paintAdjustmentMarks(QPainter& painter, GuiSize box, const AdjustmentPlot& plot, PlotLayers layers,
                          const QColor& ink) {
    // A plot of no width draws nothing at all, not even its frame.
    if (plot.width <= 0) {
        return;
    }
    BoxScope scope(painter, box);
    if (layers != PlotLayers::Live) {
        drawFrameAndTicks(painter, plot, ink);
    }
    // Without an inside, only the frame and ticks are drawn and no marks.
    if (!plot.hasInside()) {
        return;
    }
    // Inside the frame only: the curve's points on the outline and the outer halves of the end
    // dots are cut off.
    painter.setClipRect(QRect(11, 1, plot.width - 1, plot.height - 1), Qt::IntersectClip);
    // Origin at (10, 0), shifted half a pixel so that smooth lines and dots are centred on the
    // pixels they name rather than on those pixels' top-left corners.
    painter.translate(10.5, 0.5);
    // Smoothing is on only for the marks, after the shift; the scope's restore turns it off again.
    painter.setRenderHint(QPainter::Antialiasing, true);
    const GraphPalette& palette = GraphPalette::instance();
    for (const PlotMark& mark : plot.marks) {
        const bool live = mark.kind == PlotMark::Kind::LiveLine;
        // Both draws every mark; otherwise a mark is drawn when its being live matches the layer,
        // so Settings skips LiveLine and Live draws only LiveLine.
        if (layers == PlotLayers::Both || live == (layers == PlotLayers::Live)) {
            drawMark(painter, mark, palette);
        }
    }
}

void paintDeadZoneWith(const Channel& channel, QPainter& painter, GuiSize box, DeadZoneText* text,
                       const QString& label) {
    if (!isDrawableBox(box)) {
        return;
    }
    const GraphPalette& palette = GraphPalette::instance();
    const DeadZoneBars bars = deadZoneBars(channel, box);
    BoxScope scope(painter, box);
    // Order matters: gray ground, the raw value in blue, then the black shades on top of it; the
    // right shade's width of box.X runs past the edge and the scope's clip cuts it.
    fill(painter, 0, 0, box.X, box.Y, palette.gray);
    fill(painter, 0, 0, bars.rawWidth, box.Y, palette.lightBlue);
    fill(painter, 0, 0, bars.startShadeWidth, box.Y, palette.coverBlack);
    fill(painter, bars.endShadeX, 0, box.X, box.Y, palette.coverBlack);

    painter.setPen(Qt::black);
    painter.setFont(deadZoneFont());
    // Both branches use the same text area; the plain one turns off clipping to that area.
    if (text) {
        text->draw(painter, deadZoneTextArea(box), label);
    } else {
        painter.drawText(deadZoneTextArea(box), Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, label);
    }
}

}  // namespace

// For X = 100 the area runs from x = -50 to 150, centred on 50; the box's clip still cuts what
// lies outside it.
QRectF deadZoneTextArea(GuiSize box) {
    // Centred on x = X / 2 with its top at y = 2; wide enough that centring never depends on
    // the text fitting.
    return QRectF(box.X * 0.5 - box.X, 2, 2.0 * box.X, box.Y);
}

void paintDeadZone(const Channel& channel, QPainter& painter, GuiSize box) {
    paintDeadZoneWith(channel, painter, box, nullptr, deadZoneText(channel));
}

void paintDeadZone(const Channel& channel, QPainter& painter, GuiSize box, DeadZoneText& text,
                   const QString& label) {
    paintDeadZoneWith(channel, painter, box, &text, label);
}

void paintInput(const Channel& channel, QPainter& painter, GuiSize box) {
    if (!isDrawableBox(box)) {
        return;
    }
    BoxScope scope(painter, box);
    fill(painter, 0, 0, inputBarWidth(channel, box), box.Y, GraphPalette::instance().lightBlue);
}

void paintOutput(const Channel& channel, QPainter& painter, GuiSize box) {
    if (!isDrawableBox(box)) {
        return;
    }
    BoxScope scope(painter, box);
    // The bar runs from outputBarTop down; its height of box.Y overshoots and is clipped at the
    // bottom.
    fill(painter, 0, outputBarTop(channel, box), box.X, box.Y, GraphPalette::instance().lightBlue);
}

void paintAdjustment(const Channel& channel, QPainter& painter, GuiSize box) {
    paintAdjustmentMarks(painter, box, adjustmentPlot(channel, box), PlotLayers::Both, Qt::black);
}

void paintAdjustmentSettings(const Channel& channel, QPainter& painter, GuiSize box, const QColor& ink) {
    paintAdjustmentMarks(painter, box, adjustmentPlot(channel, box), PlotLayers::Settings, ink);
}

// Only the frame's geometry is built; the marks are replaced by a full-height line at live.x and a
// full-width line at live.y, in plot coordinates that paintAdjustmentMarks shifts by (10.5, 0.5).
void paintAdjustmentLive(const Channel& channel, QPainter& painter, GuiSize box) {
    AdjustmentPlot plot = adjustmentFrame(box);
    const LivePosition live = livePosition(channel, plot);
    plot.marks = {{PlotMark::Kind::LiveLine, QPoint(live.x, 0), QPoint(live.x, plot.height)},
                  {PlotMark::Kind::LiveLine, QPoint(0, live.y), QPoint(plot.width, live.y)}};
    paintAdjustmentMarks(painter, box, plot, PlotLayers::Live, Qt::black);  // no frame in this layer
}
