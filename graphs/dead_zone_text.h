#pragma once

#include <QFont>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QVarLengthArray>
#include <array>
#include <utility>

// The dead-zone box's text, drawn from glyphs placed without laying the text out. Laying out and
// shaping a line costs far more than drawing its glyphs, and from one report to the next only
// digits change. The glyphs are placed from each character's advance and each pair's kerning,
// measured once by laying them out; a shape of text (its digits taken as zeros) is placed so only
// after placing it with every kind of digit gave the laid-out line exactly. Otherwise the text
// is laid out as before.
class DeadZoneText {
public:
    // Draws `text` with the painter's pen and font where
    // painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextDontClip, text) would, with
    // the same pixels.
    void draw(QPainter& painter, const QRectF& area, const QString& text);

    // Spans of columns, [left, right), in no order.
    using ColumnSpans = QVarLengthArray<std::pair<int, int>, 64>;

    // Adds to `changed` the columns in which the pixels of `from` and `to` differ when drawn in
    // `area` with the last font drawn: those of the old and new places of every character that
    // changed or moved. False when that is not known (a shape that is laid out, or no text drawn
    // yet).
    bool changedColumns(const QRectF& area, const QString& from, const QString& to, ColumnSpans& changed);

private:
    struct Placed {
        QList<quint32> glyphs;
        QList<QPointF> positions;  // of each glyph's baseline origin, from the line's left
        qreal advance;             // value-initialised where made
    };

    void useFont(const QFont& font);
    bool trusted(const QString& text);
    const Placed& place(const QString& text);
    qreal advanceOf(QChar c);
    qreal kerningOf(QChar a, QChar b);
    QPointF originOf(const QRectF& area, qreal advance) const;
    // Where the pixels of character i of a placed text may fall.
    QRect cellOf(const QString& text, const Placed& placed, QPointF origin, qsizetype i);

    QFont font_;
    bool hasFont_ = false;
    QRawFont raw_;
    qreal ascent_ = 0;
    qreal lineHeight_ = 0;
    QHash<QChar, qreal> advances_;
    QHash<quint32, qreal> kernings_;
    QHash<QString, bool> shapes_;  // whether a shape is placed here or laid out
    // The last texts placed: a part of many rectangles draws the same text once per rectangle.
    std::array<std::pair<QString, Placed>, 2> lastPlaced_;
    size_t nextPlaced_ = 0;
};
