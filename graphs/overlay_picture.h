#pragma once

#include <QImage>
#include <QPainter>
#include <QString>
#include <vector>

// The overlay's four picture pieces, all 600 pixels wide: banner 600 x 101, top cap 600 x 54,
// middle piece 600 x 99, bottom cap 600 x 54.
struct OverlayPieces {
    QImage banner;
    QImage top;
    QImage middle;
    QImage bottom;
};

// One shown parameter: its two-line name and its current value, NaN when there is no unit.
struct OverlayRow {
    QString name;
    float value;
};

inline constexpr int kOverlayMinScale = 25;
inline constexpr int kOverlayMaxScale = 100;
inline constexpr int kOverlayDefaultScale = 100;

// A scale in percent from the store, brought into the range the scroll bar reaches. From 104 %
// on the picture would no longer fit the window.
int clampOverlayScale(int percent);

// `size` pixels at the scale, cut toward zero the way every piece and step of the picture is.
int overlayScaled(int size, int percent);

// The value as the overlay prints it: two decimals with the locale's separator, "?" for NaN.
QString overlayValueText(float value);

// Where each row's two pieces meet, the line its texts are centred on, from the picture's top.
std::vector<int> overlayRowJoints(int percent, int rowCount);

// Paints the banner and, below it, one table row per entry, framed by the caps, with the origin
// on the picture's top-left corner: names in `fontFamily` bold at 28 points scaled, values at 50.
// Pieces are scaled without smoothing; the painter's state is restored on return.
void paintOverlayPicture(QPainter& painter, int percent, const std::vector<OverlayRow>& rows,
                         const OverlayPieces& pieces, const QString& fontFamily);
