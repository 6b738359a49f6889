#pragma once
// Colours, fonts and the application look of the control panel and the main window.
#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

namespace kovra {

// Panel colours shared by every tab.
inline constexpr const char* _ACCENT = "#3498db";
inline constexpr const char* _GREEN = "#27ae60";
inline constexpr const char* _ORANGE = "#e67e22";
inline constexpr const char* _PURPLE = "#8e44ad";
inline constexpr const char* _RED = "#e74c3c";
inline constexpr const char* _TEAL = "#16a085";
inline constexpr const char* _DARK_BG = "#1e2a35";
inline constexpr const char* _GRAY_SEP = "#3d4a56";

// Neutral clearing buttons.
inline constexpr const char* NEUTRAL_BTN = "#5d6d7e";
inline constexpr const char* NEUTRAL_BTN_HOVER = "#717d8a";

// Banner title colour.
inline constexpr const char* BANNER_TEXT = "#ecf0f1";

// Hover colour of each panel colour; unknown colours get a slightly darker shade.
QString hover_color(const QString& color);

// Platform faces standing in for "Segoe UI" and "Consolas". Sizes are the panel's nominal
// sizes; they are mapped to pixels so the 330 px column keeps its proportions on any dpi.
QFont ui_font(int size, bool bold = false);
QFont mono_font(int size, bool bold = false);

// Rich text of a caption led by an emoji icon ("icon, two blanks, text"). The icon is set in the
// colour emoji face: the sans face has monochrome glyphs for some of them (⚛, ✏).
QString emoji_caption(const QString& icon, const QString& text);

// True when the desktop asked for a dark appearance.
bool is_dark_scheme();

// Fusion style with the desktop's light or dark palette and a blue accent.
void apply_application_theme(QApplication& app);
// The same with the appearance chosen by the caller.
void apply_application_theme(QApplication& app, bool dark);

}  // namespace kovra
