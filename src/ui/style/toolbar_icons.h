#pragma once
// Line icons of the navigation toolbar, drawn in the palette's text colour.
class QWidget;

namespace kovra {

// Gives every tool button of `toolbar` its icon (matched by the button's tooltip); buttons
// without a known tooltip keep their text.
void apply_toolbar_icons(QWidget& toolbar);

}  // namespace kovra
