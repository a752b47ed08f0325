#pragma once

#include <QBrush>
#include <QPen>

// The brushes and pens every graph shares, created on first use and kept until the process ends.
class GraphPalette {
public:
    static const GraphPalette& instance();

    const QBrush gray;
    const QBrush lightBlue;
    const QBrush coverBlack;  // translucent: shades what lies below it
    const QBrush lightBlueSelected;
    const QPen curvePen;         // the response curve
    const QPen livePositionPen;  // the live position over it

private:
    GraphPalette();
};
