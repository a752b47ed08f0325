/*
 * Draws one line of text by placing cached glyphs instead of laying the line out each time, and
 * falls back to drawText when that cannot match it. useFont must run before anything is measured:
 * it drops every cache when the font changes. trusted tests a text's shape once against real
 * layout, place turns a text into glyph positions from per-character advances and pair kernings,
 * and draw and changedColumns both work from those placements.
 */
#include "dead_zone_text.h"

#include <QGlyphRun>
#include <QTextLayout>
#include <cmath>

namespace {

// The fallback in draw passes these flags, and originOf centres the placed line the same way, so
// both paths put the text in the same place.
constexpr int kTextFlags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip;

bool isDigit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The shape's digits replaced one by one from `digits`, round and round.
QString withDigits(const QString& shape, QStringView digits) {
    // Digits are used in turn: the shape "00.0" with digits "12" becomes "12.1". `digits` must not
    // be empty.
    QString text = shape;
    qsizetype next = 0;
    for (QChar& c : text) {
        if (isDigit(c)) {
            c = digits[next++ % digits.size()];
        }
    }
    return text;
}

// One line laid out as drawText lays it out: from the left at (0, 0), nothing wrapped.
struct LaidOut {
    QGlyphRun run;  // empty unless the line took one run of one glyph per character
    qreal advance = 0;
    qreal height = 0;
};

// Keeps the run only when it has one glyph per character and those glyphs are the font's plain
// mapping of the string, so no ligature or substitution took place.
LaidOut layOut(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        // At (0, 0) each glyph's y is the ascent and its x is the offset from the line's left
        // edge.
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    LaidOut laid;
    if (line.isValid()) {
        laid.advance = line.horizontalAdvance();
        laid.height = line.height();
    }
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.size() == 1 && runs.front().glyphIndexes().size() == text.size() &&
        runs.front().rawFont().glyphIndexesForString(text) == runs.front().glyphIndexes()) {
        laid.run = runs.front();
    }
    return laid;
}

}  // namespace

void DeadZoneText::useFont(const QFont& font) {
    if (hasFont_ && font == font_) {
        return;
    }
    // Every cached advance, kerning, verdict and placement belongs to the old font, so all of them
    // are cleared.
    font_ = font;
    hasFont_ = true;
    advances_.clear();
    kernings_.clear();
    shapes_.clear();
    lastPlaced_.fill({});
    const LaidOut zero = layOut(QStringLiteral("0"), font);
    raw_ = zero.run.rawFont();
    // If "0" gives no plain run, raw_ is left without a valid font and trusted rejects every
    // shape.
    ascent_ = zero.run.isEmpty() ? 0 : zero.run.positions().front().y();
    lineHeight_ = zero.height;
}

qreal DeadZoneText::advanceOf(QChar c) {
    const auto kept = advances_.constFind(c);
    if (kept != advances_.constEnd()) {
        return *kept;
    }
    return advances_[c] = layOut(QString(c), font_).advance;
}

qreal DeadZoneText::kerningOf(QChar a, QChar b) {
    // Packs both UTF-16 units into one key: '1' and '2' give 0x00310032.
    const quint32 pair = (quint32(a.unicode()) << 16) | b.unicode();
    const auto kept = kernings_.constFind(pair);
    if (kept != kernings_.constEnd()) {
        return *kept;
    }
    const LaidOut laid = layOut(QString(a) + b, font_);
    // What layout moved the second glyph beyond the first character's own advance; 0 when the pair
    // is not a plain run.
    const qreal kerning = laid.run.isEmpty() ? 0 : laid.run.positions()[1].x() - advanceOf(a);
    return kernings_[pair] = kerning;
}

const DeadZoneText::Placed& DeadZoneText::place(const QString& text) {
    for (const auto& [placedText, placed] : lastPlaced_) {
        // An empty glyph list marks a slot that useFont cleared, so it is never matched.
        if (placedText == text && !placed.glyphs.isEmpty()) {
            return placed;
        }
    }
    // The older slot is overwritten, so a returned reference lasts only until the next text that
    // is not already cached.
    auto& [placedText, placed] = lastPlaced_[nextPlaced_];
    nextPlaced_ = (nextPlaced_ + 1) % lastPlaced_.size();
    placedText = text;
    placed = Placed();
    placed.glyphs = raw_.glyphIndexesForString(text);
    placed.positions.reserve(text.size());
    qreal x = 0;
    // Example: advances 7 and 7 with kerning -1 put the glyphs at 0 and 6, and the line's advance
    // is 13.
    for (qsizetype i = 0; i < text.size(); ++i) {
        placed.positions.append(QPointF(x, ascent_));
        x += advanceOf(text[i]);
        if (i + 1 < text.size()) {
            x += kerningOf(text[i], text[i + 1]);
        }
    }
    placed.advance = x;
    return placed;
}

bool DeadZoneText::trusted(const QString& text) {
    // Texts that differ only in their digits share one verdict.
    QString shape = withDigits(text, u"0");
    const auto known = shapes_.constFind(shape);
    if (known != shapes_.constEnd()) {
        return *known;
    }
    // Every digit next to itself and to the text around it, and every pair of different digits.
    static const QStringView kDigitRuns[] = {u"0",          u"1",          u"2",          u"3",         u"4",
                                             u"5",          u"6",          u"7",          u"8",         u"9",
                                             u"0123456789", u"9876543210", u"1357924680", u"0864297531"};
    bool placeable = raw_.isValid();
    for (QStringView digits : kDigitRuns) {
        if (!placeable) {
            break;
        }
        const QString sample = withDigits(shape, digits);
        const LaidOut laid = layOut(sample, font_);
        const Placed& placed = place(sample);
        // The comparison is exact: a difference of any size sends the shape to layout for good.
        placeable = !laid.run.isEmpty() && laid.advance == placed.advance &&
                    laid.run.positions() == placed.positions && laid.run.glyphIndexes() == placed.glyphs;
    }
    return shapes_[shape] = placeable;
}

QPointF DeadZoneText::originOf(const QRectF& area, qreal advance) const {
    // Centred as drawText centres a line.
    return QPointF(area.x() + (area.width() - advance) / 2, area.y());
}

void DeadZoneText::draw(QPainter& painter, const QRectF& area, const QString& text) {
    useFont(painter.font());
    if (!trusted(text)) {
        painter.drawText(area, kTextFlags, text);
        return;
    }
    const Placed& placed = place(text);
    const QPointF origin = originOf(area, placed.advance);
    // A part is often a narrow strip: only the glyphs whose cells reach into it are drawn, the
    // others would be clipped away whole.
    QList<quint32> glyphs;
    QList<QPointF> positions;
    // With no clipping the rectangle is null, and every glyph is drawn.
    const QRectF clip = painter.hasClipping() ? painter.clipBoundingRect() : QRectF();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QRect cell = cellOf(text, placed, origin, i);
        if (clip.isNull() || (cell.left() < clip.right() && clip.left() < cell.right() + 1)) {
            glyphs.append(placed.glyphs[i]);
            positions.append(placed.positions[i]);
        }
    }
    if (glyphs.isEmpty()) {
        return;
    }
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(glyphs);
    run.setPositions(positions);
    painter.drawGlyphRun(origin, run);
}

// Example: left 10.4 with advance 7 gives x = 7 and width 14, which covers columns 7 to 20.
QRect DeadZoneText::cellOf(const QString& text, const Placed& placed, QPointF origin, qsizetype i) {
    // A bold glyph may reach a pixel or two past its advance, and smoothing one more.
    const qreal left = origin.x() + placed.positions[i].x();
    const qreal right = left + advanceOf(text[i]);
    const int x = static_cast<int>(std::floor(left)) - 3;
    const int top = static_cast<int>(std::floor(origin.y())) - 1;
    return QRect(x, top, static_cast<int>(std::ceil(right)) + 3 - x,
                 static_cast<int>(std::ceil(lineHeight_)) + 3);
}

bool DeadZoneText::changedColumns(const QRectF& area, const QString& from, const QString& to,
                                  ColumnSpans& changed) {
    if (!hasFont_ || !trusted(from) || !trusted(to)) {
        return false;
    }
    // Copied, because placing `to` can overwrite the slot that holds `from`.
    const Placed before = place(from);
    const Placed& after = place(to);
    const QPointF beforeOrigin = originOf(area, before.advance);
    const QPointF afterOrigin = originOf(area, after.advance);
    const qsizetype common = std::min(from.size(), to.size());
    const auto addCell = [&changed](const QRect& cell) { changed.append({cell.left(), cell.right() + 1}); };
    for (qsizetype i = 0; i < std::max(from.size(), to.size()); ++i) {
        // A change in width moves the centred origin, so every character counts as moved even
        // where it is the same.
        const bool same = i < common && from[i] == to[i] &&
                          beforeOrigin + before.positions[i] == afterOrigin + after.positions[i];
        if (same) {
            continue;
        }
        // Both the old and the new cell are added, so the old glyph is erased where the new one is
        // drawn.
        if (i < from.size()) {
            addCell(cellOf(from, before, beforeOrigin, i));
        }
        if (i < to.size()) {
            addCell(cellOf(to, after, afterOrigin, i));
        }
    }
    return true;
}
