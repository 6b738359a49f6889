#pragma once
// Jᵀr of a column-major matrix, the gradient of a least-squares step, in fewer passes than the
// array library takes for the same sums (bench_fitting: the multi-start thermal-lens searches).
#include <cstddef>

namespace kovra::numerics {

// out = Jᵀr for the column-major m × n matrix J (n ≥ 2), bit for bit as Eigen 3.4 forms
// J.transpose() * r with SSE2's two-lane packets (this build's; a test holds the two equal):
// for each column the products of the even rows and those of the odd rows in two running sums,
// the two added, then the last row's product when m is odd. Eigen takes the columns eight,
// four, two or one at a time, each pass waiting on its running sums; here up to eight go
// through one pass, so three columns (the Shen model) take one pass instead of two. For one
// column Eigen takes a dot product, summed otherwise.
void transposed_product(const double* J, std::ptrdiff_t m, std::ptrdiff_t n, const double* r, double* out);

}  // namespace kovra::numerics
