#pragma once

#include <QObject>

// The desktop's wish for a light or a dark window, and its changes while the program runs. Each
// way a desktop tells it is one source; the window never knows which one spoke.
class ColorSchemeSource : public QObject {
    Q_OBJECT

public:
    // The desktop portal's values of org.freedesktop.appearance color-scheme.
    enum class Scheme { NoPreference = 0, PreferDark = 1, PreferLight = 2 };
    Q_ENUM(Scheme)

    using QObject::QObject;
    virtual Scheme scheme() const = 0;

signals:
    void schemeChanged(ColorSchemeSource::Scheme scheme);
};

// A desktop whose wish the caller sets: tests, and desktops that tell nothing.
class FixedColorSchemeSource : public ColorSchemeSource {
    Q_OBJECT

public:
    explicit FixedColorSchemeSource(Scheme scheme = Scheme::NoPreference, QObject* parent = nullptr)
        : ColorSchemeSource(parent), scheme_(scheme) {}

    Scheme scheme() const override { return scheme_; }
    void setScheme(Scheme scheme);

private:
    Scheme scheme_;
};
