#pragma once
// Fixed menus of the Style and Advanced tabs. The names are passed on unchanged to the drawing.
#include <array>
#include <string_view>

namespace kovra {

// Colour maps offered by the Style tab, in menu order.
inline constexpr std::array<std::string_view, 20> CMAPS = {
    "viridis", "plasma",  "inferno", "magma",    "cividis", "hot",    "coolwarm", "RdBu",    "seismic",  "YlOrRd",
    "Blues",   "Greens",  "Spectral", "twilight", "hsv",     "jet",    "turbo",    "rainbow", "gnuplot2", "cubehelix",
};

// The clickable palette, 8 colours per row on screen.
inline constexpr int PALETTE_COLUMNS = 8;
inline constexpr std::array<std::string_view, 40> PALETTE_COLORS = {
    "#2980b9", "#e74c3c", "#27ae60", "#e67e22", "#8e44ad", "#16a085", "#d35400", "#2c3e50",
    "#c0392b", "#1abc9c", "#f39c12", "#7f8c8d", "#3498db", "#e91e63", "#009688", "#ff5722",
    "#795548", "#607d8b", "#9c27b0", "#4caf50", "black",   "white",   "gray",    "navy",
    "crimson", "teal",    "gold",    "salmon",  "orchid",  "turquoise", "coral", "olive",
    "maroon",  "indigo",  "darkcyan", "lime",   "sienna",  "tomato",  "skyblue", "peru",
};

// Legend locations, in menu order.
inline constexpr std::array<std::string_view, 11> LEGEND_POSITIONS = {
    "best",        "upper right",  "upper left",   "lower left",  "lower right", "right",
    "center left", "center right", "lower center", "upper center", "center",
};

// Styles of 3D axes.
inline constexpr std::array<std::string_view, 3> AXIS_3D_STYLES = {"Cubo Completo", "Estética Wigner", "Invisível"};

}  // namespace kovra
