#pragma once

#include <QBrush>
#include <QPen>

// The brushes and pens every graph shares, created on first use and kept until the process ends.
class GraphPalette {
public:
    static const GraphPalette& instance();

    const QBrush Gray;
    const QBrush LightBlue;
    const QBrush CoverBlack;  // translucent: shades what lies below it
    const QBrush LightBlueSelect;
    const QPen LinePen;   // the response curve
    const QPen LinePen2;  // the live position over it

private:
    GraphPalette();
};
