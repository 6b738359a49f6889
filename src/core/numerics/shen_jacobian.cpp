#include "core/numerics/shen_jacobian.h"

#include <cmath>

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
