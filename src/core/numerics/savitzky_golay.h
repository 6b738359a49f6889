#pragma once
// Savitzky–Golay smoothing (no derivative) with polynomial-fit ends: the outer half-windows take
// the values of the least-squares polynomial fitted to the first (last) window of samples.
#include <cstddef>

#include "core/types.h"

namespace kovra::numerics {

// Smoothing weights for an odd window, centre sample in the middle.
Array savitzky_golay_coefficients(std::size_t window, int polyorder);

// Requires an odd window with polyorder < window <= y.size().
Array savitzky_golay(const Array& y, std::size_t window, int polyorder);

}  // namespace kovra::numerics
