/*
 * Turns a ButtonLook into a style sheet and builds push buttons with it. button_style also works
 * alone, to recolour a button that already exists.
 */
#include "ui/panel/widgets/button.h"

#include <QColor>

#include "ui/style/theme.h"

namespace kovra {

QString button_style(const ButtonLook& look) {
    const QString hover = look.hover.isEmpty() ? hover_color(look.color) : look.hover;
    // darker(118) divides the brightness by 1.18: a hover colour of #2ecc71 goes from 204 to about
    // 173.
    const QString pressed = QColor(hover).darker(118).name();
    // Each arg() call fills the lowest numbers left, so the calls must stay in this order: %1 and
    // %2, then %3, then %4.
    return QStringLiteral(
               "QPushButton { background-color: %1; color: #ffffff; border: none; border-radius: %3px;"
               " padding: 0px 10px; }"
               "QPushButton:hover { background-color: %2; }"
               "QPushButton:pressed { background-color: %4; }"
               "QPushButton:disabled { background-color: #7f8c8d; color: #d5d8dc; }"
               "QPushButton:focus { outline: none; }")
        .arg(look.color, hover)
        .arg(look.radius)
        .arg(pressed);
}

QPushButton* make_button(const QString& text, const ButtonLook& look, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setFont(ui_font(look.font_size, true));
    b->setFixedHeight(look.height);
    b->setCursor(Qt::PointingHandCursor);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setStyleSheet(button_style(look));
    return b;
}

}  // namespace kovra
