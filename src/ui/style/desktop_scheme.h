#pragma once
// The desktop's light or dark preference as the XDG desktop portal publishes it
// (org.freedesktop.appearance, key color-scheme), for toolkits that do not read it themselves.
class QDBusConnection;

namespace kovra {

enum class SchemePreference { NoPreference, Dark, Light };

// Asks the portal on `bus` (Settings.ReadOne, or Read of older portals). NoPreference when there
// is no bus or no portal, when it does not answer within `timeout_ms`, or for any other answer.
SchemePreference portal_scheme_preference(const QDBusConnection& bus, int timeout_ms = 300);

// The appearance to start in: dark when the palette is dark. A light palette may be no more than
// the toolkit's default, so then the portal on `bus` is asked, and without its preference for
// dark the appearance is light.
bool desktop_prefers_dark(bool palette_dark, const QDBusConnection& bus, int timeout_ms = 300);

}  // namespace kovra
