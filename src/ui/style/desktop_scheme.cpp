/*
 * Asks the desktop portal over D-Bus for its colour scheme and reduces the reply to one of three
 * preferences. A request goes out as a blocking call, its reply is unwrapped from nested variants,
 * and the integer inside is mapped to a preference. Failures end as no preference rather than as
 * an error, so a caller can run this at startup without handling them.
 */
#include "ui/style/desktop_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariant>

namespace kovra {

namespace {

const QString PORTAL_SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PORTAL_PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString SETTINGS_INTERFACE = QStringLiteral("org.freedesktop.portal.Settings");

// The value inside any number of variant wrappings (Read answers a variant in a variant).
QVariant unwrapped(QVariant v) {
    // A Read reply holding variant(variant(1)) takes two passes to reach 1. The limit of four
    // keeps a deeply nested reply from holding the loop; what is left is then still a variant and
    // counts as no preference.
    for (int depth = 0; depth < 4 && v.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        v = qvariant_cast<QDBusVariant>(v).variant();
    return v;
}

SchemePreference from_value(const QVariant& v) {
    // The type is checked first because toUInt also converts booleans and numeric strings: true or
    // "1" would otherwise pass for dark.
    const QMetaType::Type type = static_cast<QMetaType::Type>(v.metaType().id());
    if (type != QMetaType::UInt && type != QMetaType::Int && type != QMetaType::UShort && type != QMetaType::UChar)
        return SchemePreference::NoPreference;
    switch (v.toUInt()) {
    case 1: return SchemePreference::Dark;
    case 2: return SchemePreference::Light;
    default: return SchemePreference::NoPreference;
    }
}

QDBusMessage ask(const QDBusConnection& bus, const QString& method, int timeout_ms) {
    QDBusMessage call = QDBusMessage::createMethodCall(PORTAL_SERVICE, PORTAL_PATH, SETTINGS_INTERFACE, method);
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A plain block: no events of the starting program are handled meanwhile.
    return QDBusConnection(bus).call(call, QDBus::Block, timeout_ms);
}

}  // namespace

SchemePreference portal_scheme_preference(const QDBusConnection& bus, int timeout_ms) {
    if (!bus.isConnected()) return SchemePreference::NoPreference;
    QDBusMessage reply = ask(bus, QStringLiteral("ReadOne"), timeout_ms);
    // Portals before version 2 have only Read; any other failure (no portal, no answer) ends here.
    if (reply.type() == QDBusMessage::ErrorMessage &&
        reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"))
        reply = ask(bus, QStringLiteral("Read"), timeout_ms);
    // The count is checked before front() is used, which needs a non-empty list.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return SchemePreference::NoPreference;
    return from_value(unwrapped(reply.arguments().front()));
}

bool desktop_prefers_dark(bool palette_dark, const QDBusConnection& bus, int timeout_ms) {
    // A dark palette settles the answer without touching the bus, so the wait of up to the timeout
    // falls on light palettes.
    return palette_dark || portal_scheme_preference(bus, timeout_ms) == SchemePreference::Dark;
}

}  // namespace kovra
