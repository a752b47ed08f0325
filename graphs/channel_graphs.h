#pragma once

#include <QPainter>

#include "channel.h"
#include "dead_zone_text.h"

// The four graphs of one pedal. Each paints the whole picture from the channel's current fields.
//
// Coordinates and sizes. `box` is the picture box's OUTER size, border included, as kept in
// `ChannelGUIInfo`. The painter's origin must lie on the box's outer top-left corner: every graph
// is laid out in those coordinates.
//  - The response-curve box has no border: its outer and client areas are the same, pass the
//    painter as it comes.
//  - The dead-zone, input and output boxes have a 1-pixel border, so their client area starts at
//    outer (1, 1) and is (X - 2) x (Y - 2) pixels. A caller whose painter starts at the client
//    area's corner (a child widget inside the frame) calls `painter.translate(-1, -1)` first; the
//    graph's outer ring (row 0, column 0, row Y - 1, column X - 1) then falls on the border and
//    is cut off by the client area, and the picture sits centred in the frame. A caller that
//    paints the framed widget itself (origin already on the outer corner) does not translate, but
//    clips to the contents rectangle (1, 1, X - 2, Y - 2) or draws the frame afterwards.
//
// Painting stays inside (0, 0, X, Y) whatever the channel holds, and the painter's state is
// restored on return. A box with a side below 1 or above kMaxGraphSide (graph_geometry.h) draws
// nothing.

// Grey bar with the raw reading in light blue, shading below the start of counted travel and from
// the end dead zone on, and the reading as text ("50.00% - 32768 (RAW: 65535)").
void paintDeadZone(const Channel& channel, QPainter& painter, GuiSize box);
// The same pixels, with the text drawn from the glyphs `text` keeps between readings; `label` is
// deadZoneText(channel), made once for every part painted.
void paintDeadZone(const Channel& channel, QPainter& painter, GuiSize box, DeadZoneText& text,
                   const QString& label);
// Where the dead-zone text is centred, as drawText's rectangle.
QRectF deadZoneTextArea(GuiSize box);

// Light-blue bar of the processed reading, from the left; the box's background shows beside it.
void paintInput(const Channel& channel, QPainter& painter, GuiSize box);

// Light-blue bar of the output, rising from the bottom; the background shows above it.
void paintOutput(const Channel& channel, QPainter& painter, GuiSize box);

// Framed plot with scale ticks, the response curve up to the output limit, its points, and the
// live position (processed reading across, output up) as grey lines.
void paintAdjustment(const Channel& channel, QPainter& painter, GuiSize box);

// paintAdjustment in two layers, which painted one over the other give its pixels: what follows
// the settings alone (frame, ticks, curve and its points), and the live position over it. Frame
// and ticks are drawn in `ink`, the text colour of the window's scheme.
void paintAdjustmentSettings(const Channel& channel, QPainter& painter, GuiSize box, const QColor& ink);
void paintAdjustmentLive(const Channel& channel, QPainter& painter, GuiSize box);
