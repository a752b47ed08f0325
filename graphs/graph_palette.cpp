#include "graph_palette.h"

namespace {

QPen widePen(const QColor& colour) {
    QPen pen(colour, 2.0);
    pen.setCapStyle(Qt::FlatCap);  // segments end at their points, they do not overshoot
    return pen;
}

}  // namespace

GraphPalette::GraphPalette()
    : Gray(QColor(230, 230, 230)),
      LightBlue(QColor(54, 182, 227)),
      CoverBlack(QColor(0, 0, 0, 60)),
      LightBlueSelect(QColor(54, 220, 120)),
      LinePen(widePen(LightBlue.color())),
      LinePen2(widePen(Gray.color())) {}

const GraphPalette& GraphPalette::instance() {
    static const GraphPalette palette;
    return palette;
}
