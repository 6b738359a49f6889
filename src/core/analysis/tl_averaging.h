#pragma once
// Thermal-lens averaging: cycles of one periodic signal found by autocorrelation, cut out,
// put on a common grid and averaged; the falling part of that average; and point-by-point
// averaging of several recordings on one time grid.
#include <optional>
#include <vector>

#include "core/types.h"

namespace kovra::tl {

inline constexpr std::size_t GRID_POINTS = 200;

// Plain autocorrelation sums a[k] = Σ y[i]·y[i+k], k = 0 ... n−1, by FFT.
Array autocorrelation(const Array& y);

// Period detection and its intermediates.
struct PeriodSearch {
    std::size_t k_min = 0;    // max(5, n div 20)
    std::size_t k_start = 0;  // where the search for the first maximum starts
    std::size_t p = 0;        // period in samples
    double period = 0.0;      // x[p] − x[0]
};

// Throws the no-period error when no maximum of value ≥ 0 follows k_start, or when the
// period in x units is 0 or not finite.
PeriodSearch find_period(const Array& x, const Array& y);

struct CycleAverage {
    Array t, mean, std;
    int n_cycles = 0;
    double period = 0.0;
};

CycleAverage average_cycles(const Array& x, const Array& y, std::optional<int> n_cycles,
                            bool normalize);

struct Decay {
    Array t, y, std;
    int n_cycles = 0;
    double period = 0.0;
};

Decay average_decay(const Array& x, const Array& y, std::optional<int> n_cycles);

// Linear interpolation with the end segments' straight lines continued beyond the ends:
// i = first index with t[i] >= tq, clipped to 1 ... m−1. Requires t.size() >= 2.
double interp_extrapolate(const Array& t, const Array& v, double tq);

}  // namespace kovra::tl
