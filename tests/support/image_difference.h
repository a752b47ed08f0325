#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

// Pixels that differ by more than a faint shade. Text painted twice can differ in the last bits
// of its anti-aliased edges (glyphs drawn first and glyphs from the cache), which no one sees.
inline int visiblyDifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return a.width() * a.height() + b.width() * b.height();
    }
    constexpr int kFaint = 24;
    int count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            count += d > kFaint ? 1 : 0;
        }
    }
    return count;
}
