#pragma once
// The straight-line calibration of a parameter series against the samples' positions.
#include <string>
#include <vector>

#include "core/types.h"

namespace kovra {

struct Calibration {
    Array x;                              // positions 0 … n−1
    Array y;                              // the values, missing ones included
    std::vector<std::string> categories;  // tick labels, passed through
    Array errors;                         // error bars, passed through
    double slope = 0.0;
    double intercept = 0.0;
    double r2 = 0.0;
    Array fit_x, fit_y;                   // the line at 200 points over 0 … n−1
    std::string equation;                 // "y = {slope:.4g}·x + {intercept:.4g}"
};

inline constexpr const char* CALIBRATION_TOO_FEW = "São necessárias ≥2 amostras para a calibração.";

// Least-squares line through the finite values at their positions; the other values keep
// their places. Throws Error CALIBRATION_TOO_FEW with fewer than two finite values.
Calibration fit_calibration(const Array& values, const std::vector<std::string>& categories = {},
                            const Array& errors = {});

}  // namespace kovra
