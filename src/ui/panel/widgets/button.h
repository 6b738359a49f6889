#pragma once
// Coloured action buttons of the panel: filled, rounded, with a hover shade.
#include <QPushButton>
#include <QString>

namespace kovra {

struct ButtonLook {
    QString color;          // fill
    QString hover;          // empty: the fixed hover colour of `color`
    int height = 34;        // px
    int radius = 6;         // px
    int font_size = 11;     // bold
};

// A button created without an action; the workspace binds it later.
QPushButton* make_button(const QString& text, const ButtonLook& look, QWidget* parent = nullptr);

// Style sheet of a filled button, also used by buttons that change colour while running.
QString button_style(const ButtonLook& look);

}  // namespace kovra
