#pragma once

#include <QImage>
#include <QString>

// The media compiled into the program, read by entry name.
QString mediaPath(const char* entry);

// The overlay pieces kept in memory from start-up on.
struct GlobalResources {
    static QImage topImage;
    static QImage middleImage;
};

void loadResources();
