#pragma once
// Baseline estimation: straight line through the ends, cubic over the edges, asymmetric least
// squares, local-minimum envelope, and the interpolated manual baseline.
#include <utility>
#include <vector>

#include "core/types.h"

namespace kovra::baseline {

// Each returns the baseline itself (one value per sample); x ascending.
Array linear(const Array& x, const Array& y);
Array cubic_edges(const Array& x, const Array& y);
Array als(const Array& y, double lam, double p, int niter);
Array running_minimum(const Array& y, std::size_t window);
Array local_minimum(const Array& x, const Array& y);
Array manual(const Array& x, std::vector<std::pair<double, double>> points);

// Least-squares polynomial coefficients (highest power first) with scaled columns and a
// singular-value cut at len(x)·eps, minimum-norm when the fit is not unique.
Array polyfit(const Array& x, const Array& y, int degree);
double polyval(const Array& coefficients, double x);

}  // namespace kovra::baseline
