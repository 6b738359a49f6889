/*
 * Forms Jᵀr one group of columns at a time: each group sweeps the rows once, every column keeping
 * its own two-lane sum. Full groups of eight come first, then one narrower group takes what is
 * left.
 */
#include "core/numerics/transposed_product.h"

namespace kovra::numerics {

namespace {

using Index = std::ptrdiff_t;

template <int C>
void transposed_product_group(const double* J, Index m, const double* r, double* out) {
    typedef double v2 __attribute__((vector_size(16)));
    v2 sums[C] = {};
    Index i = 0;
    for (; i + 2 <= m; i += 2) {
        v2 rv;
        // The copy loads two doubles without requiring r + i to be 16-byte aligned.
        __builtin_memcpy(&rv, r + i, sizeof rv);
        for (int c = 0; c < C; ++c) {
            v2 a;
            __builtin_memcpy(&a, J + c * m + i, sizeof a);
            sums[c] += a * rv;
        }
    }
    for (int c = 0; c < C; ++c) {
        double s = sums[c][0] + sums[c][1];
        // With m = 5 the loop stops at i = 4, and row 4 is added after the lanes; another order
        // could round differently.
        if (i < m) s += J[c * m + i] * r[i];
        out[c] = 0.0 + s;  // Eigen adds to a zeroed result
    }
}

}  // namespace

void transposed_product(const double* J, Index m, Index n, const double* r, double* out) {
    Index a = 0;
    for (; a + 8 <= n; a += 8) transposed_product_group<8>(J + a * m, m, r, out + a);
    const double* rest = J + a * m;
    // For n = 11, one group of eight leaves a = 8 and case 3.
    switch (n - a) {
        case 7: return transposed_product_group<7>(rest, m, r, out + a);
        case 6: return transposed_product_group<6>(rest, m, r, out + a);
        case 5: return transposed_product_group<5>(rest, m, r, out + a);
        case 4: return transposed_product_group<4>(rest, m, r, out + a);
        case 3: return transposed_product_group<3>(rest, m, r, out + a);
        case 2: return transposed_product_group<2>(rest, m, r, out + a);
        case 1: return transposed_product_group<1>(rest, m, r, out + a);
        default: return;
    }
}

}  // namespace kovra::numerics
