#pragma once
// Failures of the plotting library (an undrawable colour, an unknown export format, ...).
#include <stdexcept>
#include <string>

namespace kovra::fig {

struct FigureError : std::runtime_error {
    explicit FigureError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace kovra::fig
