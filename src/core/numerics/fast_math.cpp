// Sine and cosine with Cody–Waite argument reduction in three parts (the first two with 33
// significant bits, so that k*P1 and k*P2 are exact for |k| <= 2^20) and Taylor polynomials
// whose truncation stays far below half an ulp:
//  - sine: x = k*pi + r, |r| <= pi/2, sin x = (-1)^k sin r, one polynomial up to r^21;
//  - cosine: x = k*pi/2 + r, |r| <= pi/4, sine or cosine polynomial by quadrant.
// Signs and quadrants are applied with bit masks so that a block stays in vector registers.
// Arguments beyond the reduction's range, and non-finite ones, go to std::sin / std::cos.
#include "core/numerics/fast_math.h"

#pragma GCC diagnostic ignored "-Wpsabi"  // the vector type never crosses a non-inlined call

#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#endif

namespace kovra::fast_math {
namespace {

constexpr double INV_PI = 0x1.45f306dc9c883p-2;
constexpr double PI1 = 0x1.921fb544p+1;          // pi, first 33 bits
constexpr double PI2 = 0x1.0b4611a6p-33;         // next 33 bits
constexpr double PI3 = 0x1.3198a2e037073p-68;    // the rest
constexpr double TWO_OVER_PI = 0x1.45f306dc9c883p-1;
constexpr double P1 = 0x1.921fb544p+0;           // pi/2, first 33 bits
constexpr double P2 = 0x1.0b4611a6p-34;          // next 33 bits
constexpr double P3 = 0x1.3198a2e037073p-69;     // the rest
constexpr double SHIFTER = 0x1.8p52;             // adding it rounds to an integer kept in the low bits
constexpr double REDUCTION_LIMIT = 1.0e6;        // |k| < 2^20 below this, for both reductions

constexpr double inv_factorial(int n) {
    double f = 1.0;
    for (int i = 2; i <= n; ++i) f *= i;
    return 1.0 / f;
}

// sin r = r + r^3 (S3 + r^2 (S5 + ...)), cos r = 1 - r^2/2 + r^4 (C4 + r^2 (C6 + ...)).
constexpr double S3 = -inv_factorial(3), S5 = inv_factorial(5), S7 = -inv_factorial(7),
                 S9 = inv_factorial(9), S11 = -inv_factorial(11), S13 = inv_factorial(13),
                 S15 = -inv_factorial(15), S17 = inv_factorial(17), S19 = -inv_factorial(19),
                 S21 = inv_factorial(21);
constexpr double C4 = inv_factorial(4), C6 = -inv_factorial(6), C8 = inv_factorial(8),
                 C10 = -inv_factorial(10), C12 = inv_factorial(12), C14 = -inv_factorial(14),
                 C16 = inv_factorial(16), C18 = -inv_factorial(18);

#if defined(__GNUC__)
constexpr std::size_t W = 8;  // one AVX-512 register, two AVX ones, four SSE2 ones
typedef double VD __attribute__((vector_size(W * sizeof(double))));
typedef std::int64_t VI __attribute__((vector_size(W * sizeof(double))));
typedef std::uint64_t VU __attribute__((vector_size(W * sizeof(double))));

[[gnu::always_inline]] inline VD load(const double* p) {
    VD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
[[gnu::always_inline]] inline void store(double* p, VD v) { std::memcpy(p, &v, sizeof v); }

[[gnu::always_inline]] inline VD sine_block(VD x) {
    const VD t = x * INV_PI + SHIFTER;
    const VD k = t - SHIFTER;
    const VD r = ((x - k * PI1) - k * PI2) - k * PI3;
    const VD z = r * r;
    const VD s = r + r * z * (S3 + z * (S5 + z * (S7 + z * (S9 + z * (S11 + z * (S13 + z * (S15 + z * (S17 + z * (S19 + z * S21)))))))));
    VI v = (VI)s ^ (VI)(((VU)t & 1) << 63);          // odd k changes the sign
    const VI zero = (VI)(x == 0.0);                    // sin(-0) is -0; the polynomial gives +0
    return (VD)(((VI)x & zero) | (v & ~zero));
}

[[gnu::always_inline]] inline double sine_scalar(double x) {
    if (x == 0.0) return x;
    const double t = x * INV_PI + SHIFTER;
    const double k = t - SHIFTER;
    std::uint64_t q;
    std::memcpy(&q, &t, sizeof q);
    const double r = ((x - k * PI1) - k * PI2) - k * PI3;
    const double z = r * r;
    const double s = r + r * z * (S3 + z * (S5 + z * (S7 + z * (S9 + z * (S11 + z * (S13 + z * (S15 + z * (S17 + z * (S19 + z * S21)))))))));
    return (q & 1) ? -s : s;
}

// Quadrant form, used for the cosine with quadrant_offset 1 (cos x = sin(x + pi/2)).
[[gnu::always_inline]] inline VD quadrant_block(VD x, std::int64_t quadrant_offset) {
    const VD t = x * TWO_OVER_PI + SHIFTER;
    const VD k = t - SHIFTER;
    const VI q = (VI)t + quadrant_offset;            // low bits of t hold k modulo 2^51
    const VD r = ((x - k * P1) - k * P2) - k * P3;
    const VD z = r * r;
    const VD s = r + r * z * (S3 + z * (S5 + z * (S7 + z * (S9 + z * (S11 + z * (S13 + z * (S15 + z * S17)))))));
    const VD c = 1.0 - 0.5 * z + z * z * (C4 + z * (C6 + z * (C8 + z * (C10 + z * (C12 + z * (C14 + z * (C16 + z * C18)))))));
    const VI odd = -(q & 1);                          // all ones where the cosine branch applies
    VI v = ((VI)c & odd) | ((VI)s & ~odd);
    v ^= (VI)(((VU)q & 2) << 62);                     // quadrants 2 and 3 change the sign
    return (VD)v;
}
#endif

[[gnu::always_inline]] inline double quadrant_scalar(double x, std::int64_t quadrant_offset) {
    const double t = x * TWO_OVER_PI + SHIFTER;
    const double k = t - SHIFTER;
    std::int64_t q;
    std::memcpy(&q, &t, sizeof q);
    q += quadrant_offset;
    const double r = ((x - k * P1) - k * P2) - k * P3;
    const double z = r * r;
    const double s = r + r * z * (S3 + z * (S5 + z * (S7 + z * (S9 + z * (S11 + z * (S13 + z * (S15 + z * S17)))))));
    const double c = 1.0 - 0.5 * z + z * z * (C4 + z * (C6 + z * (C8 + z * (C10 + z * (C12 + z * (C14 + z * (C16 + z * C18)))))));
    const double v = (q & 1) ? c : s;
    return (q & 2) ? -v : v;
}

// Built for AVX-512 and AVX2 as well where the compiler can pick the variant at load time.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define KOVRA_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define KOVRA_VECTOR_CLONES
#endif

template <bool Cosine>
[[gnu::always_inline]] inline void sin_or_cos(const double* in, double* out, std::size_t n) {
    const std::int64_t offset = Cosine ? 1 : 0;
    constexpr std::size_t CHUNK = 512;
    for (std::size_t start = 0; start < n; start += CHUNK) {
        const std::size_t end = n - start < CHUNK ? n : start + CHUNK;
        // Checked before writing, since out may be in; also catches NaN and inf.
        bool needs_libm = false;
        for (std::size_t j = start; j < end; ++j) needs_libm |= !(std::fabs(in[j]) <= REDUCTION_LIMIT);
        if (needs_libm) {
            for (std::size_t j = start; j < end; ++j) {
                const double x = in[j];
                if (!(std::fabs(x) <= REDUCTION_LIMIT)) out[j] = Cosine ? std::cos(x) : std::sin(x);
                else out[j] = Cosine ? quadrant_scalar(x, offset) : sine_scalar(x);
            }
            continue;
        }
        std::size_t i = start;
#if defined(__GNUC__)
        for (; i + W <= end; i += W) store(out + i, Cosine ? quadrant_block(load(in + i), offset) : sine_block(load(in + i)));
#endif
        for (; i < end; ++i) out[i] = Cosine ? quadrant_scalar(in[i], offset) : sine_scalar(in[i]);
    }
}

}  // namespace

KOVRA_VECTOR_CLONES void sin(const double* in, double* out, std::size_t n) { sin_or_cos<false>(in, out, n); }
KOVRA_VECTOR_CLONES void cos(const double* in, double* out, std::size_t n) { sin_or_cos<true>(in, out, n); }

namespace {

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
__attribute__((target("avx"))) void sqrt_avx(const double* in, double* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) _mm256_storeu_pd(out + i, _mm256_sqrt_pd(_mm256_loadu_pd(in + i)));
    for (; i < n; ++i) out[i] = std::sqrt(in[i]);
}
#endif

}  // namespace

void sqrt(const double* in, double* out, std::size_t n) {
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
    static const bool has_avx = __builtin_cpu_supports("avx");
    if (has_avx) {
        sqrt_avx(in, out, n);
        return;
    }
#endif
    std::size_t i = 0;
#if defined(__SSE2__)
    for (; i + 2 <= n; i += 2) _mm_storeu_pd(out + i, _mm_sqrt_pd(_mm_loadu_pd(in + i)));
#endif
    for (; i < n; ++i) out[i] = std::sqrt(in[i]);
}

}  // namespace kovra::fast_math
