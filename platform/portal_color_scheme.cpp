#include "portal_color_scheme.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

// Read wraps the value in one variant more than SettingChanged does; either comes here.
QVariant unwrapped(QVariant value) {
    while (value.userType() == qMetaTypeId<QDBusVariant>()) {
        value = value.value<QDBusVariant>().variant();
    }
    return value;
}

}  // namespace

PortalColorScheme::PortalColorScheme(const QDBusConnection& bus, QObject* parent)
    : ColorSchemeSource(parent), bus_(bus) {
    // Waited for, boundedly, so that the window opens in the scheme it keeps.
    QDBusMessage read = QDBusMessage::createMethodCall(kService, kPath, kSettings, QStringLiteral("Read"));
    read << kGroup << kKey;
    const QDBusMessage reply = bus_.call(read, QDBus::Block, static_cast<int>(kReadBound.count()));
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
        take(reply.arguments().constFirst());
    }
    // Only now: the session bus may still be opening before the first call on it, and a signal
    // connected then is never matched.
    bus_.connect(kService, kPath, kSettings, QStringLiteral("SettingChanged"), this,
                 SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalColorScheme::onSettingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
    if (group == kGroup && key == kKey) {
        take(value.variant());
    }
}

void PortalColorScheme::take(const QVariant& value) {
    const QVariant plain = unwrapped(value);
    bool isNumber = false;
    const uint number = plain.toUInt(&isNumber);
    const Scheme scheme = isNumber && number <= 2 ? static_cast<Scheme>(number) : Scheme::NoPreference;
    if (scheme != scheme_) {
        scheme_ = scheme;
        emit schemeChanged(scheme_);
    }
}
