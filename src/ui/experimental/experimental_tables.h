#pragma once
// Fixed tables of the experimental drawing: menu labels to plot codes, and the fit-menu entries
// that draw no single-model fit.
#include <array>
#include <string>
#include <string_view>

#include "ui/panel/vocabularies_experimental.h"

namespace kovra {

inline constexpr const auto& _LINE_STYLES_MAP = LINE_STYLES;
inline constexpr const auto& _MARKERS_MAP = MARKERS;

// "Nenhum", the two automatic choices and the seven separator rows of FIT_MODELS.
inline constexpr std::array<std::string_view, 10> _FIT_SEPARATORS = {
    FIT_MODELS[0],  FIT_MODELS[2],  FIT_MODELS[1],  FIT_MODELS[24], FIT_MODELS[8],
    FIT_MODELS[17], FIT_MODELS[3],  FIT_MODELS[13], FIT_MODELS[28], FIT_MODELS[21],
};

// The code of a line style label; an unknown label is a solid line.
inline std::string line_style_code(std::string_view label) {
    for (const auto& [l, code] : _LINE_STYLES_MAP)
        if (l == label) return std::string(code);
    return "-";
}

// The code of a marker label; an unknown label is no marker.
inline std::string marker_code(std::string_view label) {
    for (const auto& [l, code] : _MARKERS_MAP)
        if (l == label) return std::string(code);
    return {};
}

inline bool is_fit_separator(std::string_view fit_type) {
    for (std::string_view s : _FIT_SEPARATORS)
        if (s == fit_type) return true;
    return false;
}

}  // namespace kovra
