/*
 * Tests the overlay picture painter. It stacks a banner, a top cap, one middle piece between each
 * pair of rows and a bottom cap at a percent scale. Each row's name and value must sit centred on
 * the joints from overlayRowJoints. Values are printed through the default QLocale, and a stored
 * scale is clamped. The pieces are solid colours, so pieceAt classifies a pixel by colour, and
 * piecesDownLeftEdge turns column 0 into a run string such as "R101 G54 Y54". render paints into a
 * transparent image, so alpha zero marks where nothing was painted.
 */
#include "overlay_picture.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <cmath>
#include <limits>
#include <string>

namespace {

// Each piece a plain colour, so a column of the picture tells which piece lies where.
QImage solid(int height, QColor colour) {
    // 600 wide, so the painted width reads 600 at 100 %, 300 at 50 % and 150 at 25 %.
    QImage image(600, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

// Heights 101, 54, 99 and 54 give the runs at 100 %: one row gives "R101 G54 Y54" with no middle
// piece, and seven rows give six middle pieces, 6 × 99 = 594.
const OverlayPieces kColouredPieces{solid(101, Qt::red), solid(54, Qt::green), solid(99, Qt::blue),
                                    solid(54, Qt::yellow)};

// Every row gets the same two-line name and the same value; only the count matters for the
// geometry.
std::vector<OverlayRow> rows(int count, float value = 5.0f) {
    return std::vector<OverlayRow>(static_cast<size_t>(count), OverlayRow{"Maximum\nBrake force", value});
}

// The picture box's size, transparent where nothing is painted.
QImage render(int percent, const std::vector<OverlayRow>& shown, const OverlayPieces& pieces) {
    // 617 x 821, the picture box's size; filled transparent so untouched pixels keep alpha zero.
    QImage image(617, 821, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintOverlayPicture(painter, percent, shown, pieces, "Times New Roman");
    return image;
}

char pieceAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    if (qAlpha(p) == 0) {
        return '.';
    }
    // Drops the alpha byte and matches only the colour, so a painted pixel of any other colour
    // reads '?'.
    switch (p & 0xFFFFFF) {
        case 0xFF0000:
            return 'R';  // banner
        case 0x00FF00:
            return 'G';  // top cap
        case 0x0000FF:
            return 'B';  // middle pieces
        case 0xFFFF00:
            return 'Y';  // bottom cap
        default:
            return '?';
    }
}

// The pieces down the picture's left edge as runs, "R101 G54 Y54", ending at the first empty pixel.
std::string piecesDownLeftEdge(const QImage& image) {
    std::string runs;
    int y = 0;
    // Stops at the first transparent pixel or the image's bottom, whichever comes first.
    while (y < image.height() && pieceAt(image, 0, y) != '.') {
        const char piece = pieceAt(image, 0, y);
        int end = y;
        while (end < image.height() && pieceAt(image, 0, end) == piece) {
            ++end;
        }
        // Each run is its piece letter followed by its length in pixels, runs separated by single
        // spaces.
        runs += (runs.empty() ? "" : " ") + std::string(1, piece) + std::to_string(end - y);
        y = end;
    }
    return runs;
}

// Counts painted pixels from the left edge up to the first transparent one in row y.
int paintedWidth(const QImage& image, int y) {
    int x = 0;
    while (x < image.width() && pieceAt(image, x, y) != '.') {
        ++x;
    }
    return x;
}

struct GeometryCase {
    int percent;
    int rowCount;
    const char* pieces;  // runs of one colour merge: six middle pieces are one blue run
    int width;
};

TEST(OverlayPicture, StacksBannerCapsAndRowsAtTheScale) {
    // With seven rows at 100 % the stack is 101 + 54 + 594 + 54 = 803 pixels, so the picture's
    // bottom row must stay empty.
    const GeometryCase cases[] = {
        {100, 0, "R101", 600},
        {100, 1, "R101 G54 Y54", 600},
        {100, 7, "R101 G54 B594 Y54", 600},  // 803 high, inside the 821 of the box
        {50, 0, "R50", 300},
        {50, 1, "R50 G27 Y27", 300},
        {50, 7, "R50 G27 B294 Y27", 300},
        {25, 0, "R25", 150},
        {25, 1, "R25 G13 Y13", 150},
        {25, 7, "R25 G13 B144 Y13", 150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.percent << " % with " << c.rowCount << " rows");
        const QImage picture = render(c.percent, rows(c.rowCount), kColouredPieces);
        EXPECT_EQ(piecesDownLeftEdge(picture), c.pieces);
        EXPECT_EQ(paintedWidth(picture, 0), c.width);
        EXPECT_EQ(paintedWidth(picture, picture.height() - 1), 0);
    }
}

// The painted pixels' rows within columns [left, right).
std::pair<int, int> inkRows(const QImage& image, int left, int right, int top, int bottom) {
    int first = -1, last = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            if (qAlpha(image.pixel(x, y)) != 0) {
                first = first < 0 ? y : first;
                last = y;
                break;
            }
        }
    }
    return {first, last};
}

struct JointCase {
    int percent;
    std::vector<int> joints;
};

TEST(OverlayPicture, CentresEachRowsNameAndValueOnItsJoint) {
    // At 100 % the first joint, 155, is the banner plus the top cap (101 + 54), and each next one
    // is a middle piece, 99, lower. At 50 % it is 50 + 27 = 77 with steps of 49, and at 25 % 25 +
    // 13 = 38 with steps of 24.
    const JointCase cases[] = {
        {100, {155, 254, 353, 452, 551, 650, 749}},
        {50, {77, 126, 175, 224, 273, 322, 371}},
        {25, {38, 62, 86, 110, 134, 158, 182}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.percent << " %");
        ASSERT_EQ(overlayRowJoints(c.percent, 7), c.joints);
        // Without pieces only the texts are painted.
        const QImage texts = render(c.percent, rows(7, -12.3f), OverlayPieces{});
        const int rowHeight = c.joints[1] - c.joints[0];
        // Splits each row into a left and a right column at the scaled 326; both columns must hold
        // text centred on the joint.
        const int divider = overlayScaled(326, c.percent);
        for (int joint : c.joints) {
            SCOPED_TRACE(joint);
            const int top = joint - rowHeight / 2, bottom = joint + rowHeight / 2;
            for (auto [left, right] : {std::pair{0, divider}, std::pair{divider, texts.width()}}) {
                const auto [first, last] = inkRows(texts, left, right, top, bottom);
                ASSERT_GE(first, 0) << "no text in columns " << left << " to " << right;
                // The ink's middle row must lie within 15 % of the row height of the joint: at 100
                // %, 0.15 × 99 = 14.85 pixels.
                EXPECT_NEAR((first + last) / 2.0, joint, rowHeight * 0.15);
            }
        }
    }
}

TEST(OverlayPicture, PrintsTwoDecimalsOrAQuestionMark) {
    // The C locale gives a '.' decimal point; NaN prints as "?", 0.125 rounds up to "0.13" and
    // -0.001 prints without a minus sign.
    QLocale::setDefault(QLocale::c());
    const std::pair<float, const char*> cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), "?"},
        {5.0f, "5.00"},
        {50.7f, "50.70"},
        {-12.3f, "-12.30"},
        {-32.0f, "-32.00"},
        {0.125f, "0.13"},
        {-0.001f, "0.00"},
    };
    for (const auto& [value, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(overlayValueText(value), text);
    }
    // With a German default locale the same value uses a comma; the C locale is set back so later
    // tests are not affected.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(overlayValueText(50.7f), "50,70");
    QLocale::setDefault(QLocale::c());
}

TEST(OverlayPicture, ClampsAStoredScaleIntoTheScrollBarsRange) {
    // Stored scales below 25 become 25 and those above 100 become 100; values between, such as 60,
    // are kept.
    const std::pair<int, int> cases[] = {{-5, 25},   {1, 25},    {24, 25},   {25, 25},  {60, 60},
                                         {100, 100}, {104, 100}, {109, 100}, {300, 100}};
    for (const auto& [stored, used] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(clampOverlayScale(stored), used);
    }
}

}  // namespace
