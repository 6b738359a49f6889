#pragma once
// Fixed menus of the control panel. Their texts are the keys the actions dispatch on.
#include <array>
#include <string_view>

namespace kovra {

// Graph types of the theoretical Graph tab, in menu order. The "×" is the multiplication sign;
// the row beginning with "──" is a separator.
inline constexpr std::array<std::string_view, 19> GRAPH_TYPES = {
    "2D",
    "Múltiplas Curvas 2D",
    "Polar",
    "Paramétrico",
    "Campo Vetorial",
    "Streamplot",
    "3D Superfície",
    "Contour",
    "Contourf",
    "Imshow",
    "── Mosaico ──────────",
    "Mosaico 1×2",
    "Mosaico 1×3",
    "Mosaico 2×2",
    "Mosaico 2×3",
    "Mosaico 3×2",
    "Mosaico 3×3",
    "Mosaico 2×4",
    "Mosaico 3×4",
};

// Menu rows that only separate groups begin with two box-drawing dashes.
inline bool is_separator_row(std::string_view entry) {
    return entry.substr(0, 6) == "──";
}

}  // namespace kovra
