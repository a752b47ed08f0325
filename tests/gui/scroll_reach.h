#pragma once

#include <gtest/gtest.h>

#include <QScrollArea>
#include <QScrollBar>

#include "main_form.h"

// Scrolls the window's layout to each named control that fits its view and checks the control is
// then seen whole; returns how many were reached.
inline int scrollToEveryControl(MainForm& form) {
    QScrollArea& area = *form.ui.layoutArea;
    const QRect seen = area.viewport()->rect();
    int reached = 0;
    for (QWidget* control : form.ui.layoutPage->findChildren<QWidget*>()) {
        if (control->objectName().isEmpty() || control->objectName().startsWith(QLatin1String("qt_")) ||
            !control->isVisibleTo(&form) || control->width() > seen.width() ||
            control->height() > seen.height()) {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString());
        area.ensureWidgetVisible(control, 0, 0);
        // What of it lies on the layout: the logo reaches a pixel above it.
        const QRect onLayout = QRect(control->mapTo(form.ui.layoutPage, QPoint(0, 0)), control->size()) &
                               form.ui.layoutPage->rect();
        const QRect onView = onLayout.translated(form.ui.layoutPage->mapTo(area.viewport(), QPoint(0, 0)));
        EXPECT_TRUE(seen.contains(onView)) << onView.x() << "," << onView.y();
        ++reached;
    }
    return reached;
}
