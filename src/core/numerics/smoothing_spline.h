#pragma once
// Smoothing cubic spline of the Dierckx kind (FITPACK's curfit with iopt = 0): knots are added
// where the residual is largest until the least-squares spline gets below the smoothing factor
// s, then the smoothing parameter is found by rational interpolation so that the residual sum
// equals s within 0.1 %.
#include <optional>

#include "core/types.h"

namespace kovra::numerics {

struct SmoothingSpline {
    Array knots;          // t, n values
    Array coefficients;   // c, n - k - 1 values
    int degree = 3;
    double residual = 0.0;  // sum of squared residuals at the data
};

// Fits with unit weights over [x.front(), x.back()]. nullopt when the spline cannot be built:
// fewer than degree + 1 points, x not ascending, a non-finite value or s < 0.
std::optional<SmoothingSpline> fit_smoothing_spline(const Array& x, const Array& y, double s,
                                                    int degree = 3);

// Value of the spline at each x (outside the knots' range the end pieces are continued).
Array evaluate(const SmoothingSpline& spline, const Array& x);

}  // namespace kovra::numerics
