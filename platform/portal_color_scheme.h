#pragma once

#include <QDBusConnection>
#include <QDBusVariant>
#include <chrono>

#include "color_scheme_source.h"

// The desktop portal's color-scheme setting (org.freedesktop.portal.Settings), which Qt 6.4 does
// not read itself: read at start, then followed through SettingChanged. Without a portal,
// or with a value it does not know, there is no preference.
class PortalColorScheme : public ColorSchemeSource {
    Q_OBJECT

public:
    // How long the start waits for the portal's answer at most.
    static constexpr std::chrono::milliseconds kReadBound{500};

    explicit PortalColorScheme(const QDBusConnection& bus, QObject* parent = nullptr);

    Scheme scheme() const override { return scheme_; }

private slots:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void take(const QVariant& value);

    QDBusConnection bus_;
    Scheme scheme_ = Scheme::NoPreference;
};
