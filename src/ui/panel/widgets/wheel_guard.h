#pragma once
// Combo boxes and sliders of the panel take the mouse wheel only once they have the keyboard
// focus (a click or Tab gives it); otherwise the wheel goes on to the scrolling panel, so
// scrolling past a control never changes its setting.
class QWidget;

namespace kovra {

// Gives `w` click-and-Tab focus only (no focus by wheel) and passes unfocused wheel turns on to
// its parent.
void guard_wheel(QWidget* w);

}  // namespace kovra
