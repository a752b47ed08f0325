#pragma once

#include <QProxyStyle>

// The frames the layout was drawn with, over whichever style the application runs: a tab
// control's page sits 4 pixels in from its left and 22 down from its top, 4 pixels short of its
// right and bottom, and a group box carries its title in its top frame line, so the frame starts
// where the group box does and nothing inside touches it.
class LayoutStyle : public QProxyStyle {
    Q_OBJECT

public:
    using QProxyStyle::QProxyStyle;

    // Gives `widget` the layout's frames; one style serves every window of the application.
    static void apply(QWidget* widget);

    QRect subElementRect(SubElement element, const QStyleOption* option,
                         const QWidget* widget) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl part,
                         const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;
};
