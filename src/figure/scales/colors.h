#pragma once
// Colour specifications as users and artists write them, and the automatic colour cycle.
#include <QColor>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kovra::fig {

// Number of colours in the automatic cycle before it repeats.
inline constexpr std::size_t CYCLE_SIZE = 10;

// Reads a colour: a web/CSS name ("steelblue", any letter case), "#rrggbb", "#rgb", "#rrggbbaa",
// one of the codes b g r c m y k w, "C0".."C9" (the cycle), or "none"/"transparent".
// `alpha` in [0, 1] replaces the opacity (not that of "none"). nullopt when the text is not a colour
// or alpha is not a number.
std::optional<QColor> to_color(std::string_view text, std::optional<double> alpha = std::nullopt);

// Same as to_color, but throws FigureError naming the text when it is not a colour.
QColor require_color(std::string_view text, std::optional<double> alpha = std::nullopt);

// "#rrggbb" in lower case (opacity dropped).
std::string to_hex(const QColor& color);

// The i-th colour of the automatic cycle for curves without a colour (wraps after CYCLE_SIZE).
// The cycle avoids red hues, which are kept for fitted curves, and stays apart for colour-blind eyes.
QColor cycle_color(std::size_t i);

}  // namespace kovra::fig
