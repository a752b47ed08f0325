#pragma once

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QStyle>
#include <QStyleOptionGroupBox>

// Checks that a titled group box carries its title in its top frame line, as the layout draws
// it: the frame starts half a title high, the title straddles the line, the line is painted there,
// and no control inside touches the line or the title.
inline void expectTitleInTopFrameLine(const QGroupBox* group) {
    SCOPED_TRACE(group->objectName().toStdString());
    QStyleOptionGroupBox option;
    option.initFrom(group);
    option.text = group->title();
    option.textAlignment = group->alignment();
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    option.lineWidth = 1;
    const QStyle* style = group->style();
    const QRect frame = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, group);
    const QRect title = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);

    EXPECT_EQ(frame, group->rect().adjusted(0, group->fontMetrics().height() / 2, 0, 0));
    EXPECT_EQ(title.top(), 0);
    EXPECT_LT(title.top(), frame.top());
    EXPECT_GT(title.bottom(), frame.top());
    EXPECT_GE(title.width(), group->fontMetrics().horizontalAdvance(group->title()));

    for (const QWidget* control : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_GT(control->y(), frame.top());
        EXPECT_GT(control->x(), frame.left());
        EXPECT_FALSE(control->geometry().intersects(title));
    }

    // The line is painted on the frame's top, with the background above it, past the title.
    const QImage image = const_cast<QGroupBox*>(group)->grab().toImage();
    const int x = group->width() - 4;
    EXPECT_NE(image.pixelColor(x, frame.top()), image.pixelColor(x, frame.top() - 2));
    EXPECT_EQ(image.pixelColor(x, frame.top() - 2), image.pixelColor(x, 0));
    // It stops short of the title instead of striking it through.
    EXPECT_EQ(image.pixelColor(title.left() - 1, frame.top()), image.pixelColor(title.left() - 1, 0));
}
