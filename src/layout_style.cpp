/*
 * Keeps the frame geometry the layout was drawn with, whatever the base style is: tab pages get
 * fixed insets, and titled group boxes get their title set into the top frame line. subControlRect
 * gives the frame and label rectangles. drawComplexControl uses both, drawing the frame clipped
 * around the title and then letting the base style draw only the label. apply hands one shared
 * instance, owned by the application, to each window.
 */
#include "layout_style.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleOption>

namespace {

// The title starts 6 + 2 = 8 pixels in from the group box's left edge.
constexpr int kTitleLeft = 6;
constexpr int kTitleGap = 2;  // kept clear of the frame line on each side of the title

// Only group boxes with a title and no check box are redrawn; untitled and checkable ones fall
// back to the base style.
const QStyleOptionGroupBox* titledGroup(const QStyleOptionComplex* option) {
    const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    return group != nullptr && !group->text.isEmpty() && !(group->subControls & QStyle::SC_GroupBoxCheckBox)
               ? group
               : nullptr;
}

}  // namespace

// QPointer returns to null if the style is deleted, and the next call then makes a new one.
void LayoutStyle::apply(QWidget* widget) {
    // Owned by the application, so it outlives every window that uses it.
    static QPointer<LayoutStyle> style;
    if (!style) {
        style = new LayoutStyle;
        style->setParent(qApp);
    }
    widget->setStyle(style);
}

QRect LayoutStyle::subElementRect(SubElement element, const QStyleOption* option,
                                  const QWidget* widget) const {
    if (element == SE_TabWidgetTabContents) {
        // A 400 x 300 tab widget gets a page of 392 x 274 at (4, 22).
        return option->rect.adjusted(4, 22, -4, -4);
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

QRect LayoutStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                                  const QWidget* widget) const {
    if (control == CC_GroupBox) {
        if (const auto* group = titledGroup(option)) {
            const int titleHeight = group->fontMetrics.height();
            if (part == SC_GroupBoxFrame) {
                // The frame starts half a text line down, so its top line runs through the title:
                // at a font height of 13 it starts 6 pixels below the box.
                return option->rect.adjusted(0, titleHeight / 2, 0, 0);
            }
            if (part == SC_GroupBoxLabel) {
                const QRect title(option->rect.left() + kTitleLeft + kTitleGap, option->rect.top(),
                                  group->fontMetrics.horizontalAdvance(group->text) + 1, titleHeight);
                // visualRect mirrors the title to the right edge for right-to-left text.
                return visualRect(option->direction, option->rect, title);
            }
        }
    }
    return QProxyStyle::subControlRect(control, option, part, widget);
}

void LayoutStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     QPainter* painter, const QWidget* widget) const {
    const auto* group = control == CC_GroupBox ? titledGroup(option) : nullptr;
    if (group == nullptr) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    // Drawn here rather than by the base style, which may put the frame below the title whatever
    // rectangle it is given; the line stops short of the title on both sides.
    if (group->subControls & SC_GroupBoxFrame) {
        QStyleOptionFrame frame;
        // Copies state, palette, direction and the other base fields from the group option; the
        // rectangle is then replaced.
        frame.QStyleOption::operator=(*group);
        frame.rect = subControlRect(control, option, SC_GroupBoxFrame, widget);
        frame.lineWidth = 1;
        const QRect title = subControlRect(control, option, SC_GroupBoxLabel, widget);
        painter->save();
        // The clip leaves out the title widened by kTitleGap on each side, so the frame line stops
        // 2 pixels short of it.
        painter->setClipRegion(QRegion(option->rect).subtracted(title.adjusted(-kTitleGap, 0, kTitleGap, 0)),
                               Qt::IntersectClip);
        proxy()->drawPrimitive(PE_Frame, &frame, painter, widget);
        painter->restore();
    }
    QStyleOptionGroupBox title(*group);
    // Restricting the second draw to the label keeps the base style from drawing the frame again.
    title.subControls = group->subControls & SC_GroupBoxLabel;
    QProxyStyle::drawComplexControl(control, &title, painter, widget);
}
