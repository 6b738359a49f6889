#include "core/numerics/shen_jacobian.h"

// Built with -ffp-contract=off: each product is rounded before it is added, as the plain forms
// round it, except in the fused multiply-adds written out below.

#include <cmath>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "core/numerics/normal_products.h"

namespace kovra::shen {

namespace {

double guarded_time(double x) { return std::abs(x) < 1e-30 ? 1e-30 : x; }

}  // namespace

void jacobian_point(double x, double I_p, double theta, double tc, double& d_ip, double& d_theta,
                    double& d_tc) {
    const double inv_t = 1.0 / guarded_time(x);
    const double inv_u = 1.0 / (1.0 + 2.0 * tc * inv_t);
    const double b = 1.0 - theta * inv_u;
    d_ip = b * b;
    d_theta = -2.0 * I_p * b * inv_u;
    d_tc = 4.0 * I_p * b * theta * (inv_u * inv_u) * inv_t;
}

void inverse_times(const double* x, std::size_t m, double* inv_t) {
    for (std::size_t i = 0; i < m; ++i) inv_t[i] = 1.0 / guarded_time(x[i]);
}

// Built for AVX2 as well where the compiler can pick the variant at load time (no FMA: the
// values stay those of jacobian_point).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KOVRA_SHEN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KOVRA_SHEN_CLONES
#endif

namespace {

typedef double v4 __attribute__((vector_size(32)));
typedef double v2 __attribute__((vector_size(16)));

// The columns at the times whose inverses are inv_t, lane by lane (V a double or a vector).
template <typename V>
inline void columns_at(V inv_t, double I_p, double theta, double tc, V& d_ip, V& d_theta, V& d_tc) {
    const V inv_u = 1.0 / (1.0 + 2.0 * tc * inv_t);
    const V b = 1.0 - theta * inv_u;
    d_ip = b * b;
    d_theta = -2.0 * I_p * b * inv_u;
    d_tc = 4.0 * I_p * b * theta * (inv_u * inv_u) * inv_t;
}

// The sums of normal_equations twice, with add_product (s + x·y) rounded as gram_matrix rounds
// it: once with fused multiply-adds, for the processors on which gram_matrix fuses.
#if defined(KOVRA_GRAM_HAS_FMA_VARIANT)
#pragma GCC push_options
#pragma GCC target("fma")
namespace fused {
inline v4 add_product(v4 s, v4 x, v4 y) { return _mm256_fmadd_pd(x, y, s); }
inline double add_product(double s, double x, double y) { return __builtin_fma(x, y, s); }
#include "core/numerics/shen_normal_sums.inc"
}  // namespace fused
#pragma GCC pop_options
#endif

namespace apart {
inline v4 add_product(v4 s, v4 x, v4 y) { return s + x * y; }
inline double add_product(double s, double x, double y) { return s + x * y; }
#include "core/numerics/shen_normal_sums.inc"
}  // namespace apart

}  // namespace

void normal_equations(const double* inv_t, std::size_t m, double I_p, double theta, double tc, bool offset,
                      const double* r, double* jtj, double* jtr) {
#if defined(KOVRA_GRAM_HAS_FMA_VARIANT)
    if (numerics::gram_matrix_fuses()) {
        if (offset) return fused::normal_sums<4>(inv_t, m, I_p, theta, tc, r, jtj, jtr);
        return fused::normal_sums<3>(inv_t, m, I_p, theta, tc, r, jtj, jtr);
    }
#endif
    if (offset) return apart::normal_sums<4>(inv_t, m, I_p, theta, tc, r, jtj, jtr);
    apart::normal_sums<3>(inv_t, m, I_p, theta, tc, r, jtj, jtr);
}

KOVRA_SHEN_CLONES
void jacobian_columns(const double* inv_t, std::size_t m, double I_p, double theta, double tc, double* d_ip,
                      double* d_theta, double* d_tc) {
    for (std::size_t i = 0; i < m; ++i) {
        const double inv_u = 1.0 / (1.0 + 2.0 * tc * inv_t[i]);
        const double b = 1.0 - theta * inv_u;
        d_ip[i] = b * b;
        d_theta[i] = -2.0 * I_p * b * inv_u;
        d_tc[i] = 4.0 * I_p * b * theta * (inv_u * inv_u) * inv_t[i];
    }
}

}  // namespace kovra::shen
