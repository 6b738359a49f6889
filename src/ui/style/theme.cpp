/*
 * Gives the application its look: a style built on Fusion, a light or dark palette, and fonts
 * sized in pixels. Applying the theme first settles whether the appearance is dark, then stores
 * that choice in two file-level variables and installs style, palette and font. The order matters,
 * because detection may read the application palette, which afterwards holds this theme's own
 * colours. Later queries therefore return the stored choice. The colour and caption helpers keep
 * no such state and can be called independently.
 */
#include "ui/style/theme.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleOption>
#include <QStyleFactory>
#include <QStyleHints>

#include <cmath>

#include "ui/style/desktop_scheme.h"

namespace kovra {

namespace {

// The panel's nominal sizes were chosen for small pixel fonts; 1.2 px per unit reads like
// the desktop's own 10 pt text at 96 dpi.
constexpr double PIXELS_PER_UNIT = 1.2;

// Desktop appearance, sampled once before Fusion replaces the platform palette.
bool g_dark = false;
// Tells "not decided yet" apart from "decided: light", which g_dark alone cannot do, as both leave
// it false.
bool g_dark_known = false;

bool palette_is_dark(const QPalette& p) {
    // Lightness runs from 0 to 255, so 128 splits it in the middle. The two window colours below
    // lie well apart on this scale: #ebedf0 gives about 237 and #2b3138 about 49.
    return p.color(QPalette::Window).lightness() < 128;
}

QPalette light_palette() {
    QPalette p;
    const QColor window("#ebedf0"), base("#ffffff"), text("#1c2833"), button("#f4f6f7");
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor("#f2f4f5"));
    p.setColor(QPalette::ToolTipBase, QColor("#fdfefe"));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor("#95a5a6"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, Qt::white);
    p.setColor(QPalette::Midlight, QColor("#e5e8ea"));
    p.setColor(QPalette::Mid, QColor("#b8c0c6"));
    p.setColor(QPalette::Dark, QColor("#8a959e"));
    p.setColor(QPalette::Shadow, QColor("#5d6d7e"));
    p.setColor(QPalette::Highlight, QColor("#1f6aa5"));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor("#1f6aa5"));
    // Setting a role without a group writes it for all groups, the disabled one included. These
    // three lines must stay after the general ones, or the grey of disabled text would be
    // overwritten.
    p.setColor(QPalette::Disabled, QPalette::Text, QColor("#a0a8ae"));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#a0a8ae"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#a0a8ae"));
    return p;
}

// Sets the same roles as the light palette, so a role added to one needs its counterpart in the
// other; a role left out keeps the default palette's colour.
QPalette dark_palette() {
    QPalette p;
    const QColor window("#2b3138"), base("#1f242a"), text("#dce4ee"), button("#2f363d");
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor("#262c33"));
    p.setColor(QPalette::ToolTipBase, QColor("#2f363d"));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor("#7f8c8d"));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor("#3d4a56"));
    p.setColor(QPalette::Midlight, QColor("#343c44"));
    p.setColor(QPalette::Mid, QColor("#2a3138"));
    p.setColor(QPalette::Dark, QColor("#15191d"));
    p.setColor(QPalette::Shadow, QColor("#0b0d0f"));
    p.setColor(QPalette::Highlight, QColor("#1f6aa5"));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor("#5dade2"));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor("#6c7a89"));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor("#6c7a89"));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor("#6c7a89"));
    return p;
}

QFont sized(QFont f, int size, bool bold) {
    // Size 11 gives 13.2 and so 13 pixels; size 14 gives 16.8 and so 17. The lower bound of 1
    // matters for sizes of zero or less, because Qt rejects a pixel size that is not positive.
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * PIXELS_PER_UNIT))));
    f.setBold(bold);
    return f;
}

// Fusion with the panel's rounded, accent-filled check boxes.
class KovraStyle : public QProxyStyle {
public:
    // The proxy style takes ownership of the Fusion style created here.
    KovraStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        // Both dimensions must change together to keep the box square. Layout and drawing take
        // their space from this metric, so the drawing code below has 18 by 18 pixels to work
        // with.
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) return 18;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Other primitives go on to Fusion unchanged; from here on the check box is drawn entirely
        // by hand.
        if (element != PE_IndicatorCheckBox) return QProxyStyle::drawPrimitive(element, option, painter, widget);
        const QColor accent(_ACCENT);
        // A partly checked box counts as on for the fill, since its white dash would hardly show
        // on a light base colour.
        const bool on = option->state & (State_On | State_NoChange);
        const bool hover = option->state & State_MouseOver;
        const bool enabled = option->state & State_Enabled;
        // An 18 pixel indicator leaves a box of 16. The outline is drawn another half pixel
        // further in, because a pen 2 wide reaches 1 pixel to either side of its path; the stroke
        // thus ends half a pixel inside the indicator and is not cut off.
        const QRectF box = QRectF(option->rect).adjusted(1, 1, -1, -1);
        // The painter belongs to the caller, so its pen, brush and render hints are put back by
        // the restore at the end. An early return added in between would have to restore them too.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QColor edge = !enabled ? option->palette.color(QPalette::Disabled, QPalette::WindowText)
                            : hover  ? QColor("#2471a3")
                                     : accent;
        painter->setPen(QPen(edge, 2));
        painter->setBrush(on ? (hover ? QColor("#2471a3") : accent) : option->palette.color(QPalette::Base));
        painter->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        if (option->state & State_On) {
            QPainterPath tick;
            // The tick's corners are fractions of the box, so it scales with it. For a box of 16
            // they lie at about (3.8, 8.3), (6.9, 11.2) and (12.3, 5.1) from the top left.
            tick.moveTo(box.left() + box.width() * 0.24, box.top() + box.height() * 0.52);
            tick.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
            tick.lineTo(box.left() + box.width() * 0.77, box.top() + box.height() * 0.32);
            painter->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        } else if (option->state & State_NoChange) {
            painter->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
            // The dash is inset by a fixed 4 pixels at each end, leaving 8 of 16 before the round
            // caps.
            painter->drawLine(QPointF(box.left() + 4, box.center().y()), QPointF(box.right() - 4, box.center().y()));
        }
        painter->restore();
    }
};

}  // namespace

QString hover_color(const QString& color) {
    static const std::pair<const char*, const char*> HOVERS[] = {
        {_ACCENT, "#2471a3"}, {_GREEN, "#2ecc71"},  {_ORANGE, "#d35400"},
        {_PURPLE, "#7d3c98"}, {_RED, "#c0392b"},    {_TEAL, "#1abc9c"},
        {NEUTRAL_BTN, NEUTRAL_BTN_HOVER},
    };
    // The comparison ignores case, so "#3498DB" finds the accent's entry. It compares text, not
    // colours: another spelling of the same colour falls through to the computed shade, whose
    // brightness is divided by 1.15.
    for (const auto& [base, hover] : HOVERS)
        if (color.compare(QLatin1String(base), Qt::CaseInsensitive) == 0) return QString::fromLatin1(hover);
    return QColor(color).darker(115).name();
}

QString emoji_caption(const QString& icon, const QString& text) {
    // Both parts are escaped so that characters such as < and & appear as text. The pre setting
    // keeps runs of blanks, which rich text would otherwise collapse into one.
    if (icon.isEmpty()) return QStringLiteral("<span style=\"white-space:pre\">%1</span>").arg(text.toHtmlEscaped());
    return QStringLiteral("<span style=\"white-space:pre\"><span style=\"font-family:'Noto Color Emoji'\">%1</span>"
                          "  %2</span>")
        .arg(icon.toHtmlEscaped(), text.toHtmlEscaped());
}

QFont ui_font(int size, bool bold) {
    // The family comes from the desktop's general font; the style hint guides Qt's choice of a
    // substitute when that family is unavailable.
    QFont f = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    f.setStyleHint(QFont::SansSerif);
    return sized(f, size, bold);
}

QFont mono_font(int size, bool bold) {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    return sized(f, size, bold);
}

bool is_dark_scheme() {
    // Once a theme has been applied, its choice is the answer, even when the caller picked it
    // against the desktop's setting. Before that, each call detects anew and may wait for the
    // portal.
    if (g_dark_known) return g_dark;
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    // An unknown scheme is not taken as light; it falls through to the palette and portal check,
    // which is also the whole detection on Qt before 6.5.
    const auto scheme = QGuiApplication::styleHints()->colorScheme();
    if (scheme != Qt::ColorScheme::Unknown) return scheme == Qt::ColorScheme::Dark;
#endif
    // GNOME's dark setting reaches this toolkit only through the desktop portal.
    return desktop_prefers_dark(palette_is_dark(QGuiApplication::palette()), QDBusConnection::sessionBus());
}

// The argument is evaluated before the other overload runs, so detection still sees the platform's
// palette on the first call. Calling this again applies the stored choice and does not follow a
// later change of the desktop.
void apply_application_theme(QApplication& app) { apply_application_theme(app, is_dark_scheme()); }

void apply_application_theme(QApplication& app, bool dark) {
    g_dark = dark;
    g_dark_known = true;
    // The application takes ownership of the new style and deletes the one it replaces, so a fresh
    // object is needed for each call.
    app.setStyle(new KovraStyle);
    app.setPalette(g_dark ? dark_palette() : light_palette());
    app.setFont(ui_font(11));
}

}  // namespace kovra
