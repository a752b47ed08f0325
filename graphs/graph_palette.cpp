/*
 * Builds the shared colours, and the two-pixel flat-capped pens for the curve and the live lines.
 */
#include "graph_palette.h"

namespace {

QPen widePen(const QColor& colour) {
    QPen pen(colour, 2.0);
    pen.setCapStyle(Qt::FlatCap);  // segments end at their points, they do not overshoot
    return pen;
}

}  // namespace

// The pens are made from lightBlue and gray, so those brushes must be declared before the pens.
GraphPalette::GraphPalette()
    : gray(QColor(230, 230, 230)),
      lightBlue(QColor(54, 182, 227)),
      coverBlack(QColor(0, 0, 0, 60)),
      lightBlueSelected(QColor(54, 220, 120)),
      curvePen(widePen(lightBlue.color())),
      livePositionPen(widePen(gray.color())) {}

const GraphPalette& GraphPalette::instance() {
    static const GraphPalette palette;
    return palette;
}
