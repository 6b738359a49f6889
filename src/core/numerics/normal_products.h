#pragma once
// The products of the normal equations of a least-squares step, JᵀJ and Jᵀr, for a
// column-major Jacobian (bench_fitting: the multi-start thermal-lens searches).
#include <cstddef>

namespace kovra::numerics {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define KOVRA_GRAM_HAS_FMA_VARIANT 1
#endif

// G = JᵀJ for the column-major m × n matrix J, both triangles (G column-major n × n): four
// partial sums per entry, one per row modulo 4, in that order over the rows; the four added
// as (s0 + s1) + (s2 + s3), then the rows past the last multiple of 4 one after another.
// Where KOVRA_GRAM_HAS_FMA_VARIANT is defined and the processor has FMA, the products are
// added with one rounding (fused multiply-adds) as the compiler contracts them: always in the
// partial sums and for a single last row, while two or three last rows it may take in pairs,
// rounded apart (it does at -O3); otherwise product and sum are always rounded apart.
void gram_matrix(const double* J, std::ptrdiff_t m, std::ptrdiff_t n, double* G);

// Whether gram_matrix takes the fused multiply-adds on this processor.
bool gram_matrix_fuses();

// out = Jᵀr for the column-major m × n matrix J (n ≥ 2), bit for bit as Eigen 3.4 forms
// J.transpose() * r with SSE2's two-lane packets (this build's; a test holds the two equal):
// for each column the products of the even rows and those of the odd rows in two running sums,
// the two added, then the last row's product when m is odd. Eigen takes the columns eight,
// four, two or one at a time, each pass waiting on its running sums; here up to eight go
// through one pass, so three columns (the Shen model) take one pass instead of two. For one
// column Eigen takes a dot product, summed otherwise.
void transposed_product(const double* J, std::ptrdiff_t m, std::ptrdiff_t n, const double* r, double* out);

}  // namespace kovra::numerics
