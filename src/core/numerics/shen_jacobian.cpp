#include "core/numerics/shen_jacobian.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/numerics/simd4.h"

namespace kovra::shen {

void jacobian_point(double x, double I_p, double theta, double tc, double& d_ip, double& d_theta,
                    double& d_tc) {
    const double t = std::abs(x) < 1e-30 ? 1e-30 : x;
    const double inv_t = 1.0 / t;
    const double inv_u = 1.0 / (1.0 + 2.0 * tc * inv_t);
    const double b = 1.0 - theta * inv_u;
    d_ip = b * b;
    d_theta = -2.0 * I_p * b * inv_u;
    d_tc = 4.0 * I_p * b * theta * (inv_u * inv_u) * inv_t;
}

// Built for AVX2 as well where the compiler can pick the variant at load time (no FMA: the
// values stay those of jacobian_point).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KOVRA_SHEN_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KOVRA_SHEN_CLONES
#endif

// The compiler keeps the plain loop scalar (its small-time test is a floating-point
// comparison it will not turn into a select), so the four lanes are written out; the test
// compares the magnitude's bits instead, a NaN's being above every number's.
KOVRA_SHEN_CLONES
void jacobian_columns(const double* x, std::size_t m, double I_p, double theta, double tc, double* d_ip,
                      double* d_theta, double* d_tc) {
    using simd::Double4;
    using simd::Long4;
    const Long4 magnitude = Long4{} + static_cast<long long>(~(std::uint64_t{1} << 63));
    const Long4 tiny_bits = Long4{} + static_cast<long long>(std::bit_cast<std::uint64_t>(1e-30));
    std::size_t i = 0;
    for (; i + 4 <= m; i += 4) {
        const Double4 xv = simd::load4(x + i);
        Long4 bits;
        std::memcpy(&bits, &xv, sizeof bits);
        const Long4 small = (bits & magnitude) < tiny_bits;
        const Long4 t_bits = (small & tiny_bits) | (~small & bits);
        Double4 t;
        std::memcpy(&t, &t_bits, sizeof t);
        const Double4 inv_t = 1.0 / t;
        const Double4 inv_u = 1.0 / (1.0 + 2.0 * tc * inv_t);
        const Double4 b = 1.0 - theta * inv_u;
        simd::store4(d_ip + i, b * b);
        simd::store4(d_theta + i, -2.0 * I_p * b * inv_u);
        simd::store4(d_tc + i, 4.0 * I_p * b * theta * (inv_u * inv_u) * inv_t);
    }
    for (; i < m; ++i) jacobian_point(x[i], I_p, theta, tc, d_ip[i], d_theta[i], d_tc[i]);
}

}  // namespace kovra::shen
