/*
 * Gives the one-line and multi-line text fields a common look: both wrap the same declarations in
 * their own selector and swap the border colour on focus.
 */
#include "ui/panel/widgets/entry.h"

#include "ui/style/theme.h"

namespace kovra {

namespace {
// Bare declarations without a selector; each constructor supplies its own.
const char* const FIELD_STYLE =
    "border: 1px solid palette(mid); border-radius: 6px; padding: 3px 6px;"
    " background-color: palette(base);";
}

Entry::Entry(const QString& initial, const QString& placeholder, bool monospace, int font_size,
             QWidget* parent)
    : QLineEdit(initial, parent) {
    setPlaceholderText(placeholder);
    setFont(monospace ? mono_font(font_size) : ui_font(font_size));
    setMinimumHeight(28);
    setStyleSheet(QStringLiteral("QLineEdit { %1 } QLineEdit:focus { border: 1px solid %2; }")
                      .arg(QLatin1String(FIELD_STYLE), QLatin1String(_ACCENT)));
}

TextBox::TextBox(const QString& initial, int height, bool monospace, int font_size, QWidget* parent)
    : QPlainTextEdit(initial, parent) {
    setFont(monospace ? mono_font(font_size) : ui_font(font_size));
    setFixedHeight(height);
    // Tab moves on to the next control, so it cannot type a tab character here.
    setTabChangesFocus(true);
    setStyleSheet(QStringLiteral("QPlainTextEdit { %1 } QPlainTextEdit:focus { border: 1px solid %2; }")
                      .arg(QLatin1String(FIELD_STYLE), QLatin1String(_ACCENT)));
}

// An empty box gives "\n", not an empty string, and "a" gives "a\n".
std::string TextBox::text() const {
    return toPlainText().toStdString() + "\n";
}

}  // namespace kovra
