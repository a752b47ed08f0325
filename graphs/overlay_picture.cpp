/*
 * Lays out and paints the overlay picture as a stack from the top: banner, top cap, one piece per
 * row and a closing bottom cap, each scaled by a percentage with truncation. A bold name and a
 * bold value are centred on the line where each row's pieces meet. overlayRowJoints works out
 * those lines, and paintOverlayPicture uses the same lines, so text and pieces share the same
 * truncated positions.
 */
#include "overlay_picture.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace {

// Full-scale heights of the banner, the top cap and a middle piece; the text x offsets and point
// sizes below are scaled by the same factor.
constexpr int kBannerHeight = 101;
constexpr int kCapHeight = 54;
constexpr int kRowHeight = 99;
constexpr int kNameX = 8;
constexpr int kValueX = 330;
constexpr int kNamePoints = 28;
constexpr int kValuePoints = 50;

float scaleFactor(int percent) {
    return static_cast<float>(percent) / 100.0f;
}

void drawPiece(QPainter& painter, int y, const QImage& piece, int percent) {
    painter.drawImage(
        QRect(0, y, overlayScaled(piece.width(), percent), overlayScaled(piece.height(), percent)), piece);
}

// Left-aligned at x and centred on the line y; a two-line text is centred as a block.
void drawCentredText(QPainter& painter, qreal x, int y, const QString& text) {
    // Twice the line height on each side of y gives a box four lines tall, enough for a two-line
    // text, and the very wide rect keeps it from being cut on the right.
    const qreal half = painter.fontMetrics().height() * 2.0;
    painter.drawText(QRectF(x, y - half, 1e5, 2 * half), Qt::AlignLeft | Qt::AlignVCenter, text);
}

QFont boldFont(const QString& family, int points, int percent) {
    QFont font(family);
    font.setBold(true);
    font.setPointSizeF(points * scaleFactor(percent));
    return font;
}

}  // namespace

int clampOverlayScale(int percent) {
    return std::clamp(percent, kOverlayMinScale, kOverlayMaxScale);
}

int overlayScaled(int size, int percent) {
    return static_cast<int>(static_cast<float>(size) * scaleFactor(percent));
}

QString overlayValueText(float value) {
    if (std::isnan(value)) {
        return QStringLiteral("?");
    }
    // A value that rounds to zero prints without a sign.
    const double rounded = std::round(static_cast<double>(value) * 100.0) / 100.0;
    // Example: -0.004 rounds to -0.0, which equals 0.0 and is replaced by +0.0, so it prints 0.00
    // rather than -0.00.
    return QLocale().toString(rounded == 0.0 ? 0.0 : rounded, 'f', 2);
}

std::vector<int> overlayRowJoints(int percent, int rowCount) {
    std::vector<int> joints;
    // Each height is truncated on its own, as drawPiece does, so joints land on the real seams. At
    // 50 % the banner is 50 and the cap 27, so the first joint is 77. Rows of 49 give 126 and 175,
    // where scaling the sum 353 would give 176.
    int y = overlayScaled(kBannerHeight, percent) + overlayScaled(kCapHeight, percent);
    for (int r = 0; r < rowCount; ++r) {
        joints.push_back(y);
        y += overlayScaled(kRowHeight, percent);
    }
    return joints;
}

void paintOverlayPicture(QPainter& painter, int percent, const std::vector<OverlayRow>& rows,
                         const OverlayPieces& pieces, const QString& fontFamily) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    drawPiece(painter, 0, pieces.banner, percent);

    const QFont nameFont = boldFont(fontFamily, kNamePoints, percent);
    const QFont valueFont = boldFont(fontFamily, kValuePoints, percent);
    const float s = scaleFactor(percent);
    const std::vector<int> joints = overlayRowJoints(percent, static_cast<int>(rows.size()));
    for (size_t r = 0; r < rows.size(); ++r) {
        const int y = joints[r];
        // Only the first row gets the top cap, drawn just above its joint and right under the
        // banner; an empty list paints the banner alone.
        if (r == 0) {
            drawPiece(painter, y - overlayScaled(kCapHeight, percent), pieces.top, percent);
        }
        // Below each joint goes a middle piece, except for the last row, which takes the bottom
        // cap, so a single row sits between the two caps.
        drawPiece(painter, y, r + 1 == rows.size() ? pieces.bottom : pieces.middle, percent);
        painter.setPen(Qt::black);
        painter.setFont(nameFont);
        drawCentredText(painter, kNameX * s, y, rows[r].name);
        painter.setFont(valueFont);
        drawCentredText(painter, kValueX * s, y, overlayValueText(rows[r].value));
    }
    painter.restore();
}
