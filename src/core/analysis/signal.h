#pragma once
// Signal operations on sampled data: total integral, derivative, smoothing.
#include <utility>

#include "core/types.h"

namespace kovra::signal {

// Composite Simpson's rule at the samples' own abscissae (unequal-spacing formula, Cartwright's
// correction for an even count; zero-width intervals make the dividing quotients 0).
double integral(const Array& x, const Array& y);

// dy/dx: second-order central differences inside, one-sided first differences at the ends.
Array derivative(const Array& x, const Array& y);

// Savitzky–Golay smoothing of order 3 with the window made valid for the length.
Array smooth(const Array& y, double window);

// The window smooth() uses for n values (5 ≤ w ≤ n, odd).
long effective_smoothing_window(double window, std::size_t n);

}  // namespace kovra::signal
