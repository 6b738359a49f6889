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

// The exponential: x = k·ln 2 + r with k the nearest integer to x/ln 2 (the first part of
// ln 2 has 32 significant bits, so k·LN2_HI is exact for |k| < 2^21), |r| <= 0.35;
// e^r = 1 + (r + r²·q(r)) with q the Taylor series of (e^r − 1 − r)/r² up to r^11 (its
// truncation is below 1e-18), summed in Estrin's order for short chains, and 2^k put into the exponent bits. Arguments outside
// [EXP_LOW, EXP_HIGH], where 2^k or the result would leave the normal range, and non-finite
// ones go to std::exp (0 below EXP_ZERO, where it gives 0 too).
namespace {

constexpr double LOG2E = 0x1.71547652b82fep+0;
constexpr double LN2_HI = 0x1.62e42feep-1;
constexpr double LN2_LO = 0x1.a39ef35793c76p-33;
constexpr double EXP_LOW = -708.0, EXP_HIGH = 709.0;
constexpr double EXP_ZERO = -746.0;  // below it e^x rounds to 0
constexpr double Q2 = inv_factorial(2), Q3 = inv_factorial(3), Q4 = inv_factorial(4),
                 Q5 = inv_factorial(5), Q6 = inv_factorial(6), Q7 = inv_factorial(7),
                 Q8 = inv_factorial(8), Q9 = inv_factorial(9), Q10 = inv_factorial(10),
                 Q11 = inv_factorial(11), Q12 = inv_factorial(12), Q13 = inv_factorial(13);
constexpr std::int64_t SHIFTER_BITS = 0x4338000000000000LL;  // the bits of SHIFTER

[[gnu::always_inline]] inline double exp_scalar(double x) {
    if (!(x >= EXP_LOW && x <= EXP_HIGH)) return std::exp(x);
    const double t = x * LOG2E + SHIFTER;
    const double k = t - SHIFTER;
    const double r = (x - k * LN2_HI) - k * LN2_LO;
    const double r2 = r * r, r4 = r2 * r2, r8 = r4 * r4;
    const double s0 = (Q2 + Q3 * r) + (Q4 + Q5 * r) * r2;
    const double s1 = (Q6 + Q7 * r) + (Q8 + Q9 * r) * r2;
    const double s2 = (Q10 + Q11 * r) + (Q12 + Q13 * r) * r2;
    const double q = (s0 + s1 * r4) + s2 * r8;
    std::int64_t bits;
    std::memcpy(&bits, &t, sizeof bits);
    const std::int64_t scale_bits = (bits - SHIFTER_BITS + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scale_bits, sizeof scale);
    return (1.0 + (r + r2 * q)) * scale;
}


// The same steps on four values at once (AVX2 without fused multiply-add: the same bits).
#if defined(__GNUC__) && defined(__x86_64__)
#define KOVRA_EXP_AVX2 1
__attribute__((target("avx2"))) inline __m256d c(double v) { return _mm256_set1_pd(v); }

__attribute__((target("avx2"))) inline __m256d pair(double a, double b, __m256d r) {
    return _mm256_add_pd(c(a), _mm256_mul_pd(c(b), r));
}

__attribute__((target("avx2"))) inline __m256d exp4(__m256d x) {
    const __m256d t = _mm256_add_pd(_mm256_mul_pd(x, c(LOG2E)), c(SHIFTER));
    const __m256d k = _mm256_sub_pd(t, c(SHIFTER));
    const __m256d r = _mm256_sub_pd(_mm256_sub_pd(x, _mm256_mul_pd(k, c(LN2_HI))), _mm256_mul_pd(k, c(LN2_LO)));
    const __m256d r2 = _mm256_mul_pd(r, r), r4 = _mm256_mul_pd(r2, r2), r8 = _mm256_mul_pd(r4, r4);
    const __m256d s0 = _mm256_add_pd(pair(Q2, Q3, r), _mm256_mul_pd(pair(Q4, Q5, r), r2));
    const __m256d s1 = _mm256_add_pd(pair(Q6, Q7, r), _mm256_mul_pd(pair(Q8, Q9, r), r2));
    const __m256d s2 = _mm256_add_pd(pair(Q10, Q11, r), _mm256_mul_pd(pair(Q12, Q13, r), r2));
    const __m256d q = _mm256_add_pd(_mm256_add_pd(s0, _mm256_mul_pd(s1, r4)), _mm256_mul_pd(s2, r8));
    const __m256i bits = _mm256_add_epi64(_mm256_sub_epi64(_mm256_castpd_si256(t), _mm256_set1_epi64x(SHIFTER_BITS)),
                                          _mm256_set1_epi64x(1023));
    const __m256d scale = _mm256_castsi256_pd(_mm256_slli_epi64(bits, 52));
    const __m256d e = _mm256_add_pd(c(1.0), _mm256_add_pd(r, _mm256_mul_pd(r2, q)));
    return _mm256_mul_pd(e, scale);
}

__attribute__((target("avx2"))) bool all_inside_avx2(const double* x, std::size_t len) {
    __m256d good = _mm256_castsi256_pd(_mm256_set1_epi64x(-1));
    std::size_t j = 0;
    for (; j + 4 <= len; j += 4) {
        const __m256d v = _mm256_loadu_pd(x + j);
        good = _mm256_and_pd(good, _mm256_and_pd(_mm256_cmp_pd(v, _mm256_set1_pd(EXP_LOW), _CMP_GE_OQ),
                                                 _mm256_cmp_pd(v, _mm256_set1_pd(EXP_HIGH), _CMP_LE_OQ)));
    }
    bool inside = _mm256_movemask_pd(good) == 0xf;
    for (; j < len; ++j) inside &= (x[j] >= EXP_LOW) & (x[j] <= EXP_HIGH);
    return inside;
}

__attribute__((target("avx2"))) void exp_avx2(const double* x, double* y, std::size_t len) {
    std::size_t i = 0;
    for (; i + 8 <= len; i += 8) {
        const __m256d a = exp4(_mm256_loadu_pd(x + i)), b = exp4(_mm256_loadu_pd(x + i + 4));
        _mm256_storeu_pd(y + i, a);
        _mm256_storeu_pd(y + i + 4, b);
    }
    for (; i < len; ++i) y[i] = exp_scalar(x[i]);
}
#endif

}  // namespace

void exp(const double* in, double* out, std::size_t n) {
#if defined(KOVRA_EXP_AVX2)
    static const bool avx2 = __builtin_cpu_supports("avx2");
#endif
    constexpr std::size_t CHUNK = 512;
    double kept[CHUNK];
    for (std::size_t start = 0; start < n; start += CHUNK) {
        const std::size_t len = n - start < CHUNK ? n - start : CHUNK;
        const double* x = in + start;
        double* y = out + start;
        bool inside = true;  // false for a NaN too
#if defined(KOVRA_EXP_AVX2)
        if (avx2) inside = all_inside_avx2(x, len);
        else
#endif
            for (std::size_t j = 0; j < len; ++j) inside &= (x[j] >= EXP_LOW) & (x[j] <= EXP_HIGH);
        const double* args = x;
        if (!inside) {
            // The fast form on arguments moved inside, the others mended afterwards.
            std::memcpy(kept, x, len * sizeof(double));
            for (std::size_t j = 0; j < len; ++j) y[j] = kept[j] >= EXP_LOW && kept[j] <= EXP_HIGH ? kept[j] : 0.0;
            args = y;
        }
#if defined(KOVRA_EXP_AVX2)
        if (avx2) exp_avx2(args, y, len);
        else
#endif
            for (std::size_t i = 0; i < len; ++i) y[i] = exp_scalar(args[i]);
        if (!inside)
            for (std::size_t j = 0; j < len; ++j)
                if (!(kept[j] >= EXP_LOW && kept[j] <= EXP_HIGH)) y[j] = kept[j] < EXP_ZERO ? 0.0 : std::exp(kept[j]);
    }
}

double exp(double x) { return exp_scalar(x); }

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
