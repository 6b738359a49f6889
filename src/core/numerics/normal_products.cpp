/*
 * Builds JᵀJ and Jᵀr with GCC vector types, adding each entry's products in a fixed row order that
 * does not depend on which tile or group its columns fall in. gram_matrix walks the upper triangle
 * in tiles and mirrors what it stores; transposed_product hands groups of up to eight columns to a
 * template that passes over the rows once per group. Both write straight into the caller's
 * buffers, which must not overlap the inputs.
 */
#include "core/numerics/normal_products.h"

#include <algorithm>

namespace kovra::numerics {

using Index = std::ptrdiff_t;

#if defined(KOVRA_GRAM_HAS_FMA_VARIANT)
// Two bodies are compiled and one is picked at load time by processor, so gram_matrix_fuses has to
// test the same feature.
#define KOVRA_FMA_CLONES __attribute__((target_clones("fma", "default")))
#else
#define KOVRA_FMA_CLONES
#endif

// Tiles of 3 × 4 columns, built with and without FMA instructions (the compiler fuses each
// product into its sum where the variant allows it).
KOVRA_FMA_CLONES
void gram_matrix(const double* J, Index m, Index n, double* G) {
    typedef double v4 __attribute__((vector_size(32)));
    const Index m4 = m - m % 4;
    // Clamping keeps reads inside J: with n = 4 the tile at a0 = 3 has A0, A1 and A2 all on column
    // 3.
    auto column = [&](Index j) { return J + std::min(j, n - 1) * m; };
    for (Index a0 = 0; a0 < n; a0 += 3) {
        // Past the last column the tile repeats it; those sums are not stored.
        const double* A0 = column(a0);
        const double* A1 = column(a0 + 1);
        const double* A2 = column(a0 + 2);
        for (Index b0 = a0; b0 < n; b0 += 4) {
            const double* B[4] = {column(b0), column(b0 + 1), column(b0 + 2), column(b0 + 3)};
            // Twelve sums and the four loaded vectors make sixteen, as many as x86-64 has AVX
            // registers; a larger tile would spill.
            v4 s00 = {}, s01 = {}, s02 = {}, s03 = {}, s10 = {}, s11 = {}, s12 = {}, s13 = {},
               s20 = {}, s21 = {}, s22 = {}, s23 = {};
            for (Index i = 0; i < m4; i += 4) {
                v4 x0, x1, x2, y;
                // memcpy loads carry no alignment demand, whereas dereferencing a v4 pointer would
                // assume 32 bytes.
                __builtin_memcpy(&x0, A0 + i, sizeof(v4));
                __builtin_memcpy(&x1, A1 + i, sizeof(v4));
                __builtin_memcpy(&x2, A2 + i, sizeof(v4));
                __builtin_memcpy(&y, B[0] + i, sizeof(v4));
                s00 += x0 * y; s10 += x1 * y; s20 += x2 * y;
                __builtin_memcpy(&y, B[1] + i, sizeof(v4));
                s01 += x0 * y; s11 += x1 * y; s21 += x2 * y;
                __builtin_memcpy(&y, B[2] + i, sizeof(v4));
                s02 += x0 * y; s12 += x1 * y; s22 += x2 * y;
                __builtin_memcpy(&y, B[3] + i, sizeof(v4));
                s03 += x0 * y; s13 += x1 * y; s23 += x2 * y;
            }
            const double* A[3] = {A0, A1, A2};
            const v4 acc[3][4] = {
                {s00, s01, s02, s03}, {s10, s11, s12, s13}, {s20, s21, s22, s23}};
            for (Index p = 0; p < 3 && a0 + p < n; ++p) {
                for (Index q = 0; q < 4 && b0 + q < n; ++q) {
                    const Index a = a0 + p, b = b0 + q;
                    // Tiles on the diagonal also cover entries below it, such as (1, 0); the
                    // mirrored store of (0, 1) fills those.
                    if (b < a) continue;
                    double s = (acc[p][q][0] + acc[p][q][1]) + (acc[p][q][2] + acc[p][q][3]);
                    for (Index i = m4; i < m; ++i) s += A[p][i] * B[q][i];
                    G[a + b * n] = s;
                    G[b + a * n] = s;
                }
            }
        }
    }
}

bool gram_matrix_fuses() {
#if defined(KOVRA_GRAM_HAS_FMA_VARIANT)
    // Static, so the processor is asked once.
    static const bool fma = __builtin_cpu_supports("fma");
    return fma;
#else
    return false;
#endif
}

namespace {

// C is a compile-time constant, so the sums form a fixed-size array and the column loops have a
// known length. J and out already point at the group's first column.
template <int C>
void transposed_product_group(const double* J, Index m, const double* r, double* out) {
    typedef double v2 __attribute__((vector_size(16)));
    v2 sums[C] = {};
    Index i = 0;
    // Ends with i = m for even m and i = m − 1 for odd: with m = 5, lane 0 holds rows 0 and 2,
    // lane 1 rows 1 and 3, and row 4 is added afterwards.
    for (; i + 2 <= m; i += 2) {
        v2 rv;
        __builtin_memcpy(&rv, r + i, sizeof rv);
        for (int c = 0; c < C; ++c) {
            v2 a;
            __builtin_memcpy(&a, J + c * m + i, sizeof a);
            sums[c] += a * rv;
        }
    }
    for (int c = 0; c < C; ++c) {
        double s = sums[c][0] + sums[c][1];
        if (i < m) s += J[c * m + i] * r[i];
        out[c] = 0.0 + s;  // Eigen adds to a zeroed result
    }
}

}  // namespace

void transposed_product(const double* J, Index m, Index n, const double* r, double* out) {
    Index a = 0;
    for (; a + 8 <= n; a += 8) transposed_product_group<8>(J + a * m, m, r, out + a);
    const double* rest = J + a * m;
    // The template needs its width as a constant, hence one case per remainder. With n = 11, one
    // group of eight is followed by case 3 starting at column 8.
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
