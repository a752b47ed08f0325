#pragma once

#include <QObject>
#include <QPalette>

#include "color_scheme_source.h"

// Gives the application the dark palette while the desktop asks for a dark window that its own
// palette does not give (Qt 6.4 reads the portal's wish nowhere), and the desktop's palette back
// once it no longer does. A palette that is dark already, such as a platform theme's, stays.
class WindowScheme : public QObject {
    Q_OBJECT

public:
    explicit WindowScheme(ColorSchemeSource& source, QObject* parent = nullptr);

private:
    void follow(ColorSchemeSource::Scheme scheme);
    static void inheritAgain();

    QPalette desktopPalette_;
    bool darkened_ = false;
};
