#include "core/numerics/least_squares_lm.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/numerics/simd4.h"

// Every product is rounded on its own, as in MINPACK: no contraction into fused multiply-adds,
// which the AVX-512 clone below could otherwise use (GCC: its optimize attribute).
#if defined(__clang__)
#pragma STDC FP_CONTRACT OFF
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// MINPACK's lmdif (Moré, Garbow, Hillstrom, Argonne 1980) written on contiguous column-major
// arrays. The arithmetic of every step is the reference algorithm's, in its order, so the
// iterates, the tests and the evaluation count are the same. Only independent work is
// regrouped (the dot products and updates of the Householder steps run side by side, Qᵀ·fvec
// forms with R; for up to seven columns the factorisation works on a row-wise copy, one lane
// per column; the difference columns may be formed on several threads), and a run that comes
// back to an earlier state, which then can only end at the evaluation budget, skips the repeats.

namespace kovra::numerics {

namespace {

constexpr double EPSMCH = std::numeric_limits<double>::epsilon();
constexpr double DWARF = std::numeric_limits<double>::min();
constexpr double RDWARF = 3.834e-20;
constexpr double RGIANT = 1.304e19;

// The comparison forms the reference uses; with a NaN they pick the second argument.
inline double max_of(double a, double b) { return a >= b ? a : b; }
inline double min_of(double a, double b) { return a <= b ? a : b; }

double enorm_scaled(const double* x, std::size_t n) {
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, x1max = 0.0, x3max = 0.0;
    const double agiant = RGIANT / static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double xabs = std::fabs(x[i]);
        if (xabs <= RDWARF || xabs >= agiant) {
            if (xabs > RDWARF) {
                if (xabs > x1max) {
                    const double d = x1max / xabs;
                    s1 = 1.0 + s1 * (d * d);
                    x1max = xabs;
                } else {
                    const double d = xabs / x1max;
                    s1 += d * d;
                }
            } else if (xabs > x3max) {
                const double d = x3max / xabs;
                s3 = 1.0 + s3 * (d * d);
                x3max = xabs;
            } else if (xabs != 0.0) {
                const double d = xabs / x3max;
                s3 += d * d;
            }
        } else {
            s2 += xabs * xabs;
        }
    }
    if (s1 != 0.0) return x1max * std::sqrt(s1 + (s2 / x1max) / x1max);
    if (s2 != 0.0) {
        if (s2 >= x3max) return std::sqrt(s2 * (1.0 + (x3max / s2) * (x3max * s3)));
        return std::sqrt(x3max * (s2 / x3max + x3max * s3));
    }
    return x3max * std::sqrt(s3);
}

struct ColumnMajor {
    double* a;
    std::size_t ld;
    double& operator()(std::size_t i, std::size_t j) const { return a[i + j * ld]; }
    double* col(std::size_t j) const { return a + j * ld; }
};

// Whether every component is zero or of ordinary size for a vector of length len: then
// MINPACK's norm is the square root of the plain sum of squares in index order.
bool all_ordinary(const double* v, std::size_t len) {
    const double agiant = RGIANT / static_cast<double>(len);
    bool ok = true;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Two components per step; a NaN fails every comparison.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7fffffffffffffffLL));
    const __m128d lo = _mm_set1_pd(RDWARF), hi = _mm_set1_pd(agiant), zero = _mm_setzero_pd();
    __m128d good = _mm_castsi128_pd(_mm_set1_epi64x(-1));
    for (; i + 2 <= len; i += 2) {
        const __m128d a = _mm_and_pd(_mm_loadu_pd(v + i), magnitude);
        const __m128d inside = _mm_and_pd(_mm_cmpgt_pd(a, lo), _mm_cmplt_pd(a, hi));
        good = _mm_and_pd(good, _mm_or_pd(inside, _mm_cmpeq_pd(a, zero)));
    }
    ok = _mm_movemask_pd(good) == 3;
#endif
    for (; i < len; ++i) {
        const double a = std::fabs(v[i]);
        ok &= ((a > RDWARF) & (a < agiant)) | (a == 0.0);
    }
    return ok;
}

// A plain sum of squares at least this large, and below half of agiant², is the norm's square
// to within its rounding: only the squares of components below 1.5e-154 are lost to underflow,
// at most 2.3e-308 each, and nothing overflows.
constexpr double PLAIN_FLOOR = 1e-200;

bool plain_enough(double s, std::size_t n) {
    const double agiant = RGIANT / static_cast<double>(n);
    return s >= PLAIN_FLOOR && s < 0.5 * (agiant * agiant);  // false for a NaN
}

// The norm of v given s, the sum of its squares in index order: its square root when that is
// accurate, else MINPACK's scaled sums.
double norm_with_squares(double s, const double* v, std::size_t n) {
    // Every component zero or of ordinary size: the scaled sums reduce to this plain one.
    if (plain_enough(s, n)) return std::sqrt(s);
    return all_ordinary(v, n) ? std::sqrt(s) : enorm_scaled(v, n);
}

// A sum of squares in index order, kept for the norm of the same components later.
struct SquareSum {
    double sum = 0.0;
    bool valid = false;
};

double norm_of(const SquareSum& s, const double* v, std::size_t len) {
    if (s.valid) return norm_with_squares(s.sum, v, len);
    return minpack_enorm(v, len);
}

// The three passes below work on several vectors at once: their chains of sums are
// independent, so they overlap, while each keeps MINPACK's order of summation.
template <std::size_t K>
void square_sums_of(const double* const* cols, std::size_t len, SquareSum* out) {
    double s[K] = {};
    for (std::size_t i = 0; i < len; ++i)
        for (std::size_t q = 0; q < K; ++q) s[q] += cols[q][i] * cols[q][i];
    for (std::size_t q = 0; q < K; ++q) out[q] = {s[q], true};
}

template <std::size_t K>
void dot_products_of(const double* u, const double* const* vs, std::size_t from, std::size_t to,
                     double* out) {
    double s[K] = {};
    for (std::size_t i = from; i < to; ++i)
        for (std::size_t q = 0; q < K; ++q) s[q] += u[i] * vs[q][i];
    for (std::size_t q = 0; q < K; ++q) out[q] = s[q];
}

template <std::size_t K>
void reflect_columns_of(const double* u, double* const* cols, const double* t, std::size_t from,
                        std::size_t m, SquareSum* tails) {
    for (std::size_t q = 0; q < K; ++q) cols[q][from] -= t[q] * u[from];
    double s[K] = {};
    for (std::size_t i = from + 1; i < m; ++i) {
        for (std::size_t q = 0; q < K; ++q) {
            const double v = cols[q][i] - t[q] * u[i];
            cols[q][i] = v;
            s[q] += v * v;
        }
    }
    for (std::size_t q = 0; q < K; ++q) tails[q] = {s[q], true};
}

// Calls pass.template operator()<K>(offset) over [0, count) in groups of at most six.
template <typename Pass>
void in_groups(std::size_t count, const Pass& pass) {
    std::size_t c = 0;
    for (; c + 6 <= count; c += 6) pass.template operator()<6>(c);
    switch (count - c) {
        case 5: pass.template operator()<5>(c); break;
        case 4: pass.template operator()<4>(c); break;
        case 3: pass.template operator()<3>(c); break;
        case 2: pass.template operator()<2>(c); break;
        case 1: pass.template operator()<1>(c); break;
        default: break;
    }
}

// Square sums of whole columns.
void square_sums(const double* const* cols, std::size_t count, std::size_t len, SquareSum* out) {
    in_groups(count, [&]<std::size_t K>(std::size_t c) { square_sums_of<K>(cols + c, len, out + c); });
}

// Σ u_i·v_i over i in [from, to) for several vectors v against one u.
void dot_products(const double* u, const double* const* vs, std::size_t count, std::size_t from,
                  std::size_t to, double* out) {
    in_groups(count, [&]<std::size_t K>(std::size_t c) { dot_products_of<K>(u, vs + c, from, to, out + c); });
}

// ak −= t_k·u over rows [from, m); each updated column's square sum over rows [from + 1, m)
// comes out with it.
void reflect_columns(const double* u, double* const* cols, const double* t, std::size_t count,
                     std::size_t from, std::size_t m, SquareSum* tails) {
    in_groups(count, [&]<std::size_t K>(std::size_t c) {
        reflect_columns_of<K>(u, cols + c, t + c, from, m, tails + c);
    });
}

struct QrScratch {
    std::vector<SquareSum> tails;  // per column: square sum of rows j … m − 1 at step j
    std::vector<const double*> read;
    std::vector<double*> write;
    std::vector<double> sums, factors;
};

// QR factorisation with column pivoting by Householder reflections (MINPACK qrfac, pivot on),
// with the reflections applied to qtb on the way (lmdif's Qᵀ·fvec, qtb of length m). On return
// the upper triangle above the diagonal holds R, rdiag its diagonal, the columns below the
// reflections; acnorm are the norms of the original columns. Per column the operations are
// MINPACK's in its order: the dot products, updates and square sums of different columns only
// run side by side, and a column's norm is taken from the square sum its last update left.
void qrfac(std::size_t m, std::size_t n, ColumnMajor a, int* ipvt, double* rdiag, double* acnorm,
           double* wa, double* qtb, QrScratch& work) {
    work.tails.assign(n, {});
    work.read.resize(n + 1);
    work.write.resize(n);
    work.sums.resize(n + 1);
    work.factors.resize(n);
    SquareSum* tails = work.tails.data();

    for (std::size_t j = 0; j < n; ++j) work.read[j] = a.col(j);
    square_sums(work.read.data(), n, m, tails);
    for (std::size_t j = 0; j < n; ++j) {
        acnorm[j] = norm_of(tails[j], a.col(j), m);
        rdiag[j] = acnorm[j];
        wa[j] = rdiag[j];
        ipvt[j] = static_cast<int>(j);
    }
    const std::size_t minmn = std::min(m, n);
    for (std::size_t j = 0; j < minmn; ++j) {
        std::size_t kmax = j;
        for (std::size_t k = j; k < n; ++k)
            if (rdiag[k] > rdiag[kmax]) kmax = k;
        if (kmax != j) {
            std::swap_ranges(a.col(j), a.col(j) + m, a.col(kmax));
            rdiag[kmax] = rdiag[j];
            wa[kmax] = wa[j];
            std::swap(ipvt[j], ipvt[kmax]);
            std::swap(tails[j], tails[kmax]);
        }
        double* aj = a.col(j);
        double ajnorm = norm_of(tails[j], aj + j, m - j);
        const std::size_t first = j + 1;
        const std::size_t later = n - first;
        if (ajnorm != 0.0) {
            if (aj[j] < 0.0) ajnorm = -ajnorm;
            for (std::size_t i = j; i < m; ++i) aj[i] /= ajnorm;
            aj[j] += 1.0;
            // Σ a(i,j)·a(i,k) for every later column k, and Σ a(i,j)·qtb(i) last.
            for (std::size_t k = 0; k < later; ++k) work.read[k] = a.col(first + k);
            work.read[later] = qtb;
            dot_products(aj, work.read.data(), later + 1, j, m, work.sums.data());
            for (std::size_t k = 0; k < later; ++k) {
                work.write[k] = a.col(first + k);
                work.factors[k] = work.sums[k] / aj[j];
            }
            if (later > 0) reflect_columns(aj, work.write.data(), work.factors.data(), later, j, m, tails + first);
            for (std::size_t k = first; k < n; ++k) {
                if (rdiag[k] == 0.0) continue;
                const double t = a(j, k) / rdiag[k];
                rdiag[k] *= std::sqrt(max_of(0.0, 1.0 - t * t));
                const double d = rdiag[k] / wa[k];
                if (0.05 * (d * d) <= EPSMCH) {
                    rdiag[k] = norm_of(tails[k], a.col(k) + first, m - first);
                    wa[k] = rdiag[k];
                }
            }
            if (aj[j] != 0.0) {
                const double temp = -work.sums[later] / aj[j];
                for (std::size_t i = j; i < m; ++i) qtb[i] += aj[i] * temp;
            }
        } else {
            for (std::size_t k = first; k < n; ++k) tails[k].valid = false;
            if (aj[j] != 0.0) {
                double sum = 0.0;
                for (std::size_t i = j; i < m; ++i) sum += aj[i] * qtb[i];
                const double temp = -sum / aj[j];
                for (std::size_t i = j; i < m; ++i) qtb[i] += aj[i] * temp;
            }
        }
        rdiag[j] = -ajnorm;
    }
}

// ---- The same factorisation on rows ----
//
// For a few columns the passes over the rows are the cost, and each is a chain of sums per
// column. Here a working copy holds one row of the matrix per block of lanes: lane k is
// column k, the last lane qtb, the lanes between zero. One pass then advances the sums of
// every column at once, each in its own lane and in MINPACK's order, and the updates of the
// Householder steps are lane-wise. A column swap only renames lanes: ipvt[j] is the lane of
// column j. The arithmetic of each element is that of qrfac above, so the results are its own,
// bit for bit.

template <class V>
struct LaneTraits;
template <>
struct LaneTraits<simd::Double4> {
    using Mask = simd::Long4;
    static constexpr std::size_t width = 4;
};
template <>
struct LaneTraits<simd::Double8> {
    using Mask = simd::Long8;
    static constexpr std::size_t width = 8;
};

struct RowScratch {
    std::vector<double> storage, u, lane, zeros;
    double* rows = nullptr;  // a row of eight lanes is one cache line
    std::size_t size = 0;
    const double* qtb_source = nullptr;  // the starting qtb, when not qtb itself
    double* prepare(std::size_t count) {
        if (count != size) {
            storage.assign(count + 8, 0.0);  // the unused lanes stay 0
            const auto address = reinterpret_cast<std::uintptr_t>(storage.data());
            rows = storage.data() + ((64 - address % 64) % 64) / sizeof(double);
            size = count;
        }
        return rows;
    }
};

// A lane's square sum, and when checked the least nonzero magnitude as its predecessor: then
// whether the square root is MINPACK's norm is known (a NaN or a component of agiant or more
// shows in the sum).
struct LaneSum {
    double sum = 0.0;
    double least = 0.0;
    bool valid = false;
    bool checked = false;
    // Each square is at most the sum, so a sum below half of agiant² keeps every component
    // below agiant.
    bool below_giant(std::size_t len) const {
        const double agiant = RGIANT / static_cast<double>(len);
        return valid && sum < 0.5 * (agiant * agiant);
    }
    // The predecessor of a is at least rdwarf when a exceeds it.
    bool plain(std::size_t len) const {
        return valid && (plain_enough(sum, len) || (checked && least >= RDWARF && below_giant(len)));
    }
};

template <class V, std::size_t B>
struct RowQr {
    using M = typename LaneTraits<V>::Mask;
    static constexpr std::size_t W = LaneTraits<V>::width;
    static constexpr std::size_t L = W * B;  // lanes of a row
    static constexpr std::size_t Q = L - 1;  // the lane of qtb

    struct Masks {
        M m[B];
    };
    struct Track {
        V sum[B], least[B];
    };

    static V load(const double* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static void store(double* p, const V& v) { std::memcpy(p, &v, sizeof v); }
    static V splat(double a) { return V{} + a; }
    static V keep(const V& v, const M& m) { return (V)((M)v & m); }

    template <typename Pred>
    static Masks masks(Pred&& pred) {
        Masks out;
        for (std::size_t b = 0; b < B; ++b)
            for (std::size_t w = 0; w < W; ++w) out.m[b][w] = pred(b * W + w) ? -1 : 0;
        return out;
    }

    static void start(Track& t) {
        for (std::size_t b = 0; b < B; ++b) {
            t.sum[b] = V{};
            t.least[b] = splat(std::numeric_limits<double>::infinity());
        }
    }
    // v already masked to the lanes tracked (the others zero). One below a magnitude's bits is
    // its predecessor, and a NaN for zero, which the minimum passes over (x < y ? x : y keeps y).
    static void add(Track& t, const V* v) {
        const M magnitude = M{} + 0x7fffffffffffffffLL;
        for (std::size_t b = 0; b < B; ++b) {
            t.sum[b] += v[b] * v[b];
            const V below = (V)(((M)v[b] & magnitude) - 1);
            t.least[b] = below < t.least[b] ? below : t.least[b];
        }
    }
    static LaneSum lane_of(const Track& t, std::size_t lane, bool checked) {
        return {t.sum[lane / W][lane % W], t.least[lane / W][lane % W], true, checked};
    }

    // Σ u_i·row_i over rows [from, to), the lanes outside the mask taken as 0, with
    // u_i = a(i, p)/ajnorm formed on the way past the first row (whose u is given). Returns
    // whether some a(i, p) other than 0 is at most rdwarf in magnitude.
    static bool dot_pass(const double* rows, double* u, std::size_t from, std::size_t to,
                         std::size_t p, double ajnorm, const Masks& mask, V* out) {
        V d[B];
        M mk[B];
        for (std::size_t b = 0; b < B; ++b) {
            d[b] = V{};
            mk[b] = mask.m[b];
        }
        const auto row = [&](std::size_t i) {
            const double* r = rows + i * L;
            const double ui = u[i];
            for (std::size_t b = 0; b < B; ++b) d[b] += ui * keep(load(r + b * W), mk[b]);
        };
        using simd::Double4;
        using simd::Long4;
        const Double4 divisor = Double4{} + ajnorm, rdwarf = Double4{} + RDWARF, zero{};
        const Long4 magnitude = Long4{} + 0x7fffffffffffffffLL;
        Long4 tiny{};
        const auto check = [&](const Double4& a) {
            const Double4 size = (Double4)((Long4)a & magnitude);
            tiny |= (Long4)(size > zero) & (Long4)(size <= rdwarf);
        };
        check(Double4{rows[from * L + p], 0.0, 0.0, 0.0});
        row(from);
        std::size_t i = from + 1;
        for (; i + 4 <= to; i += 4) {
            const double* r = rows + i * L + p;
            const Double4 a = {r[0], r[L], r[2 * L], r[3 * L]};
            check(a);
            simd::store4(u + i, a / divisor);
            row(i);
            row(i + 1);
            row(i + 2);
            row(i + 3);
        }
        for (; i < to; ++i) {
            const double a = rows[i * L + p];
            check(Double4{a, 0.0, 0.0, 0.0});
            u[i] = a / ajnorm;
            row(i);
        }
        for (std::size_t b = 0; b < B; ++b) out[b] = d[b];
        return (tiny[0] | tiny[1] | tiny[2] | tiny[3]) != 0;
    }

    // row_i −= t·u_i over rows [from, to) (Blend: only in the updated lanes), and with Tracked
    // the square sums of the new values in the tracked lanes added to out (their magnitudes
    // are checked where a norm is taken).
    template <bool Blend, bool Tracked>
    static void reflect_pass(double* rows, const double* u, std::size_t from, std::size_t to,
                             const V* t_in, const Masks& updated, const Masks& tracked,
                             Track& out) {
        V t[B], sum[B];
        M up[B], tr[B];
        for (std::size_t b = 0; b < B; ++b) {
            t[b] = t_in[b];
            sum[b] = out.sum[b];
            up[b] = updated.m[b];
            tr[b] = tracked.m[b];
        }
        for (std::size_t i = from; i < to; ++i) {
            double* r = rows + i * L;
            const double ui = u[i];
            for (std::size_t b = 0; b < B; ++b) {
                const V old = load(r + b * W);
                V v = old - t[b] * ui;
                if constexpr (Blend) v = up[b] ? v : old;
                store(r + b * W, v);
                if constexpr (Tracked) {
                    const V w = keep(v, tr[b]);
                    sum[b] += w * w;
                }
            }
        }
        for (std::size_t b = 0; b < B; ++b) out.sum[b] = sum[b];
    }

    // c[k] holds element r of source k in lane r; afterwards c[r] holds element k in lane k.
    static void transpose8(V* c) {
        V a[8], b[8];
        for (std::size_t k = 0; k < 8; k += 2) {
            a[k] = __builtin_shufflevector(c[k], c[k + 1], 0, 8, 2, 10, 4, 12, 6, 14);
            a[k + 1] = __builtin_shufflevector(c[k], c[k + 1], 1, 9, 3, 11, 5, 13, 7, 15);
        }
        for (std::size_t k = 0; k < 8; k += 4) {
            for (std::size_t h = 0; h < 2; ++h) {
                b[k + h] = __builtin_shufflevector(a[k + h], a[k + h + 2], 0, 1, 8, 9, 4, 5, 12, 13);
                b[k + h + 2] = __builtin_shufflevector(a[k + h], a[k + h + 2], 2, 3, 10, 11, 6, 7, 14, 15);
            }
        }
        for (std::size_t r = 0; r < 4; ++r) {
            c[r] = __builtin_shufflevector(b[r], b[r + 4], 0, 1, 2, 3, 8, 9, 10, 11);
            c[r + 4] = __builtin_shufflevector(b[r], b[r + 4], 4, 5, 6, 7, 12, 13, 14, 15);
        }
    }

    double* rows;
    double* u;
    double* gather;
    const double* zeros;
    std::size_t m;
    const double* qtb_in;  // the starting qtb

    double at(std::size_t i, std::size_t lane) const { return rows[i * L + lane]; }

    // MINPACK's norm of a lane over rows [from, m); a valid sum is that of these rows.
    double norm(const LaneSum& s, std::size_t lane, std::size_t from) const {
        if (s.plain(m - from)) return std::sqrt(s.sum);
        for (std::size_t i = from; i < m; ++i) gather[i - from] = at(i, lane);
        if (s.valid) return norm_with_squares(s.sum, gather, m - from);
        return minpack_enorm(gather, m - from);
    }

    void run(std::size_t n, ColumnMajor a, int* ipvt, double* rdiag, double* acnorm, double* wa,
             double* qtb, LaneSum* tails) {
        // The working copy, and the square sums of the columns on the way; a row is formed
        // from every lane's source (zeros between the columns and qtb).
        const double* source[L];
        for (std::size_t k = 0; k < L; ++k) source[k] = k < n ? a.col(k) : zeros;
        source[Q] = qtb_in;
        const Masks columns = masks([&](std::size_t lane) { return lane < n; });
        Track track;
        start(track);
        std::size_t i = 0;
        if constexpr (W == 8 && B == 1) {
            // Eight rows at a time: eight values of each source, turned into rows in registers.
            for (; i + 8 <= m; i += 8) {
                V c[8];
                for (std::size_t k = 0; k < 8; ++k) c[k] = load(source[k] + i);
                transpose8(c);
                for (std::size_t r = 0; r < 8; ++r) {
                    store(rows + (i + r) * L, c[r]);
                    const V v[1] = {keep(c[r], columns.m[0])};
                    add(track, v);
                }
            }
        }
        if constexpr (W == 4) {
            // Four rows at a time: four values of each source, each block of four lanes turned
            // into rows in registers (element by element what the loop below gathers); the
            // sums then run over the rows just stored, in row order.
            Track sums = track;
            for (; i + 4 <= m; i += 4) {
                double* out = rows + i * L;
                for (std::size_t b = 0; b < B; ++b) {
                    const V c0 = load(source[b * 4] + i), c1 = load(source[b * 4 + 1] + i);
                    const V c2 = load(source[b * 4 + 2] + i), c3 = load(source[b * 4 + 3] + i);
                    const V t0 = __builtin_shufflevector(c0, c1, 0, 4, 2, 6);
                    const V t1 = __builtin_shufflevector(c0, c1, 1, 5, 3, 7);
                    const V t2 = __builtin_shufflevector(c2, c3, 0, 4, 2, 6);
                    const V t3 = __builtin_shufflevector(c2, c3, 1, 5, 3, 7);
                    store(out + b * W, __builtin_shufflevector(t0, t2, 0, 1, 4, 5));
                    store(out + L + b * W, __builtin_shufflevector(t1, t3, 0, 1, 4, 5));
                    store(out + 2 * L + b * W, __builtin_shufflevector(t0, t2, 2, 3, 6, 7));
                    store(out + 3 * L + b * W, __builtin_shufflevector(t1, t3, 2, 3, 6, 7));
                }
                for (std::size_t q = 0; q < 4; ++q) {
                    V v[B];
                    for (std::size_t b = 0; b < B; ++b) v[b] = keep(load(out + q * L + b * W), columns.m[b]);
                    add(sums, v);
                }
            }
            track = sums;
        }
        for (; i < m; ++i) {
            V v[B];
            for (std::size_t b = 0; b < B; ++b) {
                for (std::size_t w = 0; w < W; ++w) v[b][w] = source[b * W + w][i];
                store(rows + i * L + b * W, v[b]);
                v[b] = keep(v[b], columns.m[b]);
            }
            add(track, v);
        }
        for (std::size_t j = 0; j < n; ++j) {
            tails[j] = lane_of(track, j, true);
            acnorm[j] = tails[j].plain(m) ? std::sqrt(tails[j].sum) : minpack_enorm(a.col(j), m);
            rdiag[j] = acnorm[j];
            wa[j] = rdiag[j];
            ipvt[j] = static_cast<int>(j);
        }

        for (std::size_t j = 0; j < n; ++j) {
            std::size_t kmax = j;
            for (std::size_t k = j; k < n; ++k)
                if (rdiag[k] > rdiag[kmax]) kmax = k;
            if (kmax != j) {
                rdiag[kmax] = rdiag[j];
                wa[kmax] = wa[j];
                std::swap(ipvt[j], ipvt[kmax]);
                std::swap(tails[j], tails[kmax]);
            }
            const auto p = static_cast<std::size_t>(ipvt[j]);
            // A square sum below agiant² is the norm unless a component is tiny, which the
            // step finds on its way (it then changes nothing and the scaled norm is taken).
            const bool unchecked = !tails[j].checked && tails[j].below_giant(m - j);
            double ajnorm = unchecked ? std::sqrt(tails[j].sum) : norm(tails[j], p, j);
            if (unchecked && ajnorm == 0.0) ajnorm = norm({}, p, j);  // squares may underflow
            // A large enough sum is the norm whatever tiny components it holds.
            const bool recheck = unchecked && !plain_enough(tails[j].sum, m - j);
            const std::size_t first = j + 1;
            if (ajnorm != 0.0) {
                if (at(j, p) < 0.0) ajnorm = -ajnorm;
                if (!step(n, j, p, ajnorm, recheck, ipvt, rdiag, wa, tails)) {
                    ajnorm = norm({}, p, j);
                    if (at(j, p) < 0.0) ajnorm = -ajnorm;
                    step(n, j, p, ajnorm, false, ipvt, rdiag, wa, tails);
                }
            } else {
                for (std::size_t k = first; k < n; ++k) tails[k].valid = false;
                const double ajj = at(j, p);
                if (ajj != 0.0) {
                    double sum = 0.0;
                    for (std::size_t i = j; i < m; ++i) sum += at(i, p) * at(i, Q);
                    const double temp = -sum / ajj;
                    for (std::size_t i = j; i < m; ++i) rows[i * L + Q] += at(i, p) * temp;
                }
            }
            rdiag[j] = -ajnorm;
        }

        for (std::size_t j = 0; j < n; ++j) {
            const auto lane = static_cast<std::size_t>(ipvt[j]);
            for (std::size_t i = 0; i < j; ++i) a(i, j) = at(i, lane);
        }
        for (std::size_t i = 0; i < n; ++i) qtb[i] = at(i, Q);
    }

    // Householder step j on the lane p of column j, its norm ajnorm already signed.
    // Returns false, having changed nothing, when ajnorm was taken from a square sum whose
    // components were not checked and one of them turns out tiny.
    bool step(std::size_t n, std::size_t j, std::size_t p, double ajnorm, bool unchecked,
              const int* ipvt, double* rdiag, double* wa, LaneSum* tails) {
        const std::size_t first = j + 1;
        const auto later_lane = [&](std::size_t lane) {
            for (std::size_t k = first; k < n; ++k)
                if (static_cast<std::size_t>(ipvt[k]) == lane) return true;
            return false;
        };
        const Masks later = masks(later_lane);
        const Masks dotted = masks([&](std::size_t lane) { return lane == Q || later_lane(lane); });

        // u = a_j/ajnorm with 1 added on the diagonal, and its products with the later
        // columns and with qtb.
        u[j] = at(j, p) / ajnorm;
        u[j] += 1.0;
        V t[B];
        if (dot_pass(rows, u, j, m, p, ajnorm, dotted, t) && unchecked) return false;
        const double ujj = u[j];
        for (std::size_t b = 0; b < B; ++b) t[b] = t[b] / ujj;
        // a − t·u is MINPACK's qtb + u·(−t) for qtb's lane. The lanes not reflected get t = 0
        // (their dot products are masked to 0): they change at most in the sign of a zero, and
        // none of them is read again, except qtb's when u_j = 0, which never comes with a
        // nonzero norm (then u_j ≥ 1) but is kept apart all the same.
        Track track;
        start(track);
        const bool more = first < n;
        // Past the last column only qtb's first n rows are still read.
        const std::size_t end = more ? m : std::min(m, n);
        if (ujj != 0.0) {
            reflect_pass<false, false>(rows, u, j, j + 1, t, later, later, track);
            if (more) reflect_pass<false, true>(rows, u, first, end, t, later, later, track);
            else reflect_pass<false, false>(rows, u, first, end, t, later, later, track);
        } else {
            reflect_pass<true, false>(rows, u, j, j + 1, t, later, later, track);
            reflect_pass<true, true>(rows, u, first, end, t, later, later, track);
        }
        for (std::size_t k = first; k < n; ++k) {
            const auto lane = static_cast<std::size_t>(ipvt[k]);
            tails[k] = lane_of(track, lane, false);
            if (rdiag[k] == 0.0) continue;
            const double temp = at(j, lane) / rdiag[k];
            rdiag[k] *= std::sqrt(max_of(0.0, 1.0 - temp * temp));
            const double d = rdiag[k] / wa[k];
            if (0.05 * (d * d) <= EPSMCH) {
                rdiag[k] = norm(tails[k], lane, first);
                wa[k] = rdiag[k];
            }
        }
        return true;
    }
};

template <class V, std::size_t B>
void qrfac_rows(std::size_t m, std::size_t n, ColumnMajor a, int* ipvt, double* rdiag,
                double* acnorm, double* wa, double* qtb, RowScratch& work) {
    using Qr = RowQr<V, B>;
    work.u.resize(m);
    work.lane.resize(m);
    work.zeros.resize(m);
    LaneSum tails[Qr::L];
    Qr qr{work.prepare(m * Qr::L), work.u.data(), work.lane.data(), work.zeros.data(), m,
          work.qtb_source ? work.qtb_source : qtb};
    qr.run(n, a, ipvt, rdiag, acnorm, wa, qtb, tails);
}

// The factorisation for n columns: on rows while n and qtb fit in eight lanes and the processor
// has wide registers, else on columns. The clones enable no fused multiply-add: each product
// is rounded, as in MINPACK.
struct Factoriser {
    QrScratch columns;
    RowScratch rows;
    unsigned vector_bits = 512;
    // qtb starts as f; on rows only its first n components are written.
    void operator()(std::size_t m, std::size_t n, ColumnMajor a, int* ipvt, double* rdiag,
                    double* acnorm, double* wa, double* qtb, const double* f);
};

#if defined(__GNUC__) && defined(__x86_64__)
#define KOVRA_LM_CLONES 1
#define KOVRA_QR_ARGS                                                                            \
    std::size_t m, std::size_t n, ColumnMajor a, int *ipvt, double *rdiag, double *acnorm,       \
        double *wa, double *qtb, RowScratch &work
#define KOVRA_QR_PASS m, n, a, ipvt, rdiag, acnorm, wa, qtb, work

__attribute__((target("avx2"), flatten)) void qrfac_rows4_avx2(KOVRA_QR_ARGS) {
    qrfac_rows<simd::Double4, 1>(KOVRA_QR_PASS);
}
__attribute__((target("avx2"), flatten)) void qrfac_rows8_avx2(KOVRA_QR_ARGS) {
    qrfac_rows<simd::Double4, 2>(KOVRA_QR_PASS);
}
#if defined(__clang__)
#define KOVRA_NO_CONTRACT
#else
#define KOVRA_NO_CONTRACT __attribute__((optimize("fp-contract=off")))
#endif
__attribute__((target("avx512f"), flatten)) KOVRA_NO_CONTRACT void qrfac_rows8_avx512(KOVRA_QR_ARGS) {
    qrfac_rows<simd::Double8, 1>(KOVRA_QR_PASS);
}

enum class Wide { none, avx2, avx512 };
Wide wide_registers() {
    static const Wide level = __builtin_cpu_supports("avx512f") ? Wide::avx512
                              : __builtin_cpu_supports("avx2")  ? Wide::avx2
                                                                : Wide::none;
    return level;
}
#endif

void Factoriser::operator()(std::size_t m, std::size_t n, ColumnMajor a, int* ipvt, double* rdiag,
                            double* acnorm, double* wa, double* qtb, const double* f) {
#if defined(KOVRA_LM_CLONES)
    RowScratch& work = rows;
    work.qtb_source = f;
    Wide level = wide_registers();
    if (vector_bits < 512 && level == Wide::avx512) level = Wide::avx2;
    if (vector_bits < 256) level = Wide::none;
    if (level != Wide::none && n < 4) return qrfac_rows4_avx2(KOVRA_QR_PASS);
    if (level == Wide::avx512 && n < 8) return qrfac_rows8_avx512(KOVRA_QR_PASS);
    if (level == Wide::avx2 && n < 8) return qrfac_rows8_avx2(KOVRA_QR_PASS);
#endif
    std::copy(f, f + m, qtb);
    qrfac(m, n, a, ipvt, rdiag, acnorm, wa, qtb, columns);
}

// Solves the regularised triangular system of MINPACK's qrsolv: R with the diagonal D
// appended, eliminated by Givens rotations; the strict lower triangle of r gets the
// eliminated factor, sdiag its diagonal.
void qrsolv(std::size_t n, ColumnMajor r, const int* ipvt, const double* diag, const double* qtb,
            double* x, double* sdiag, double* wa) {
    for (std::size_t j = 0; j < n; ++j) {
        for (std::size_t i = j; i < n; ++i) r(i, j) = r(j, i);
        x[j] = r(j, j);
        wa[j] = qtb[j];
    }
    for (std::size_t j = 0; j < n; ++j) {
        const double dl = diag[ipvt[j]];
        if (dl != 0.0) {
            for (std::size_t k = j; k < n; ++k) sdiag[k] = 0.0;
            sdiag[j] = dl;
            double qtbpj = 0.0;
            for (std::size_t k = j; k < n; ++k) {
                if (sdiag[k] == 0.0) continue;
                double sin, cos;
                if (std::fabs(r(k, k)) < std::fabs(sdiag[k])) {
                    const double cotan = r(k, k) / sdiag[k];
                    sin = 0.5 / std::sqrt(0.25 + 0.25 * (cotan * cotan));
                    cos = sin * cotan;
                } else {
                    const double tan = sdiag[k] / r(k, k);
                    cos = 0.5 / std::sqrt(0.25 + 0.25 * (tan * tan));
                    sin = cos * tan;
                }
                r(k, k) = cos * r(k, k) + sin * sdiag[k];
                const double temp = cos * wa[k] + sin * qtbpj;
                qtbpj = -sin * wa[k] + cos * qtbpj;
                wa[k] = temp;
                for (std::size_t i = k + 1; i < n; ++i) {
                    const double t = cos * r(i, k) + sin * sdiag[i];
                    sdiag[i] = -sin * r(i, k) + cos * sdiag[i];
                    r(i, k) = t;
                }
            }
        }
        sdiag[j] = r(j, j);
        r(j, j) = x[j];
    }
    std::size_t nsing = n;
    for (std::size_t j = 0; j < n; ++j) {
        if (sdiag[j] == 0.0 && nsing == n) nsing = j;
        if (nsing < n) wa[j] = 0.0;
    }
    for (std::size_t k = 1; k <= nsing; ++k) {
        const std::size_t j = nsing - k;
        double sum = 0.0;
        for (std::size_t i = j + 1; i < nsing; ++i) sum += r(i, j) * wa[i];
        wa[j] = (wa[j] - sum) / sdiag[j];
    }
    for (std::size_t j = 0; j < n; ++j) x[ipvt[j]] = wa[j];
}

// The Levenberg–Marquardt parameter of MINPACK's lmpar: par such that the step x solves the
// damped system with ‖D·x‖ within 10 % of delta (or par = 0 when the Gauss–Newton step fits).
void lmpar(std::size_t n, ColumnMajor r, const int* ipvt, const double* diag, const double* qtb,
           double delta, double& par, double* x, double* sdiag, double* wa1, double* wa2) {
    std::size_t nsing = n;
    for (std::size_t j = 0; j < n; ++j) {
        wa1[j] = qtb[j];
        if (r(j, j) == 0.0 && nsing == n) nsing = j;
        if (nsing < n) wa1[j] = 0.0;
    }
    for (std::size_t k = 1; k <= nsing; ++k) {
        const std::size_t j = nsing - k;
        wa1[j] /= r(j, j);
        const double temp = wa1[j];
        for (std::size_t i = 0; i < j; ++i) wa1[i] -= r(i, j) * temp;
    }
    for (std::size_t j = 0; j < n; ++j) x[ipvt[j]] = wa1[j];

    int iter = 0;
    for (std::size_t j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
    double dxnorm = minpack_enorm(wa2, n);
    double fp = dxnorm - delta;
    if (fp <= 0.1 * delta) {
        par = 0.0;
        return;
    }

    double parl = 0.0;
    if (nsing >= n) {
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t l = static_cast<std::size_t>(ipvt[j]);
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        for (std::size_t j = 0; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t i = 0; i < j; ++i) sum += r(i, j) * wa1[i];
            wa1[j] = (wa1[j] - sum) / r(j, j);
        }
        const double temp = minpack_enorm(wa1, n);
        parl = fp / delta / temp / temp;
    }

    for (std::size_t j = 0; j < n; ++j) {
        double sum = 0.0;
        for (std::size_t i = 0; i <= j; ++i) sum += r(i, j) * qtb[i];
        wa1[j] = sum / diag[ipvt[j]];
    }
    const double gnorm = minpack_enorm(wa1, n);
    double paru = gnorm / delta;
    if (paru == 0.0) paru = DWARF / min_of(delta, 0.1);

    par = max_of(par, parl);
    par = min_of(par, paru);
    if (par == 0.0) par = gnorm / dxnorm;

    for (;;) {
        ++iter;
        if (par == 0.0) par = max_of(DWARF, 0.001 * paru);
        const double sp = std::sqrt(par);
        for (std::size_t j = 0; j < n; ++j) wa1[j] = sp * diag[j];
        qrsolv(n, r, ipvt, wa1, qtb, x, sdiag, wa2);
        for (std::size_t j = 0; j < n; ++j) wa2[j] = diag[j] * x[j];
        dxnorm = minpack_enorm(wa2, n);
        const double previous = fp;
        fp = dxnorm - delta;
        if (std::fabs(fp) <= 0.1 * delta || (parl == 0.0 && fp <= previous && previous < 0.0) ||
            iter == 10)
            break;
        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t l = static_cast<std::size_t>(ipvt[j]);
            wa1[j] = diag[l] * (wa2[l] / dxnorm);
        }
        for (std::size_t j = 0; j < n; ++j) {
            wa1[j] /= sdiag[j];
            const double temp = wa1[j];
            for (std::size_t i = j + 1; i < n; ++i) wa1[i] -= r(i, j) * temp;
        }
        const double temp = minpack_enorm(wa1, n);
        const double parc = fp / delta / temp / temp;
        if (fp > 0.0) parl = max_of(parl, par);
        if (fp < 0.0) paru = min_of(paru, par);
        par = max_of(parl, par + parc);
    }
}

// What decides the rest of a run at the top of an outer iteration. Two equal states run the
// same way (the residuals depend on the parameters alone), so a repeated state is a cycle that
// only the evaluation budget ends.
struct OuterState {
    std::vector<double> values;  // x, diag, fnorm, par, delta, xnorm, first-iteration flag
    int evaluations = 0;
    long outer = 0;

    void capture(const Array& x, const Array& diag, double fnorm, double par, double delta,
                 double xnorm, bool first, int nfev, long outer_index) {
        values.assign(x.begin(), x.end());
        values.insert(values.end(), diag.begin(), diag.end());
        values.insert(values.end(), {fnorm, par, delta, xnorm, first ? 1.0 : 0.0});
        evaluations = nfev;
        outer = outer_index;
    }
    bool same_as(const OuterState& o) const {
        return values.size() == o.values.size() &&
               std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0;
    }
};

}  // namespace

double minpack_enorm(const double* v, std::size_t n) {
    if (n == 0) return 0.0;
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += v[i] * v[i];
    return norm_with_squares(s, v, n);
}

LmResult least_squares_lm(const ResidualFunction& residuals, std::size_t m, const Array& p0,
                          const LmOptions& options) {
    LmResult result;
    result.params = p0;
    const std::size_t n = p0.size();
    if (n == 0 || m < n || options.ftol < 0.0 || options.xtol < 0.0 || options.gtol < 0.0 ||
        options.max_evaluations <= 0 || options.factor <= 0.0)
        return result;

    const double ftol = options.ftol, xtol = options.xtol, gtol = options.gtol;
    const int maxfev = options.max_evaluations;
    Array& x = result.params;
    Array fvec(m), fjac(m * n), diag(n), qtf(n), wa1(n), wa2(n), wa3(n), wa4(m);
    std::vector<int> ipvt(n);
    std::vector<double> shifted(n * n);
    Factoriser factorise{{}, {}, options.vector_bits};
    const ColumnMajor jac{fjac.data(), m};

    // The residuals at p in r, and their norm.
    const auto evaluate_with_norm = [&](const double* p, double* r) {
        if (!options.residuals_with_squares) {
            residuals(p, r);
            return minpack_enorm(r, m);
        }
        const double s = options.residuals_with_squares(p, r);
        return norm_with_squares(s, r, m);
    };

    int nfev = 1;
    double fnorm = evaluate_with_norm(x.data(), fvec.data());
    double par = 0.0, delta = 0.0, xnorm = 0.0;
    int iter = 1;
    int info = 0;
    // Forward differences with the step sqrt(epsfcn)·|x_j| (sqrt(epsfcn) at 0), epsfcn = eps.
    const double eps = std::sqrt(EPSMCH);

    OuterState saved, current;
    long outer = 0, next_save = 1;

    for (;;) {
        // A state met before repeats with the same period until the budget ends the run:
        // skip the whole periods that end before it.
        if (outer > 0 && options.keep_going && !options.keep_going(nfev, fnorm * fnorm)) {
            info = -1;
            break;
        }
        if (outer > 0) {
            current.capture(x, diag, fnorm, par, delta, xnorm, iter == 1, nfev, outer);
            if (current.same_as(saved)) {
                const int per_period = nfev - saved.evaluations;
                if (per_period > 0) {
                    const int periods = (maxfev - 1 - nfev) / per_period;
                    if (periods > 0) nfev += periods * per_period;
                }
                saved.values.clear();  // the rest runs plainly
                next_save = std::numeric_limits<long>::max();
            } else if (outer == next_save) {
                std::swap(saved, current);
                next_save *= 2;
            }
        }
        ++outer;

        // Column j: the residuals at x with x_j moved by its step, less fvec, over the step.
        auto jacobian_column = [&](std::size_t j) {
            double* xj = shifted.data() + j * n;
            std::copy(x.begin(), x.end(), xj);
            const double temp = x[j];
            double h = eps * std::fabs(temp);
            if (h == 0.0) h = eps;
            xj[j] = temp + h;
            double* column = jac.col(j);
            residuals(xj, column);
            for (std::size_t i = 0; i < m; ++i) column[i] = (column[i] - fvec[i]) / h;
        };
        if (options.columns && n > 1) {
            options.columns(n, [&](std::size_t lo, std::size_t hi) {
                for (std::size_t j = lo; j < hi; ++j) jacobian_column(j);
            });
        } else {
            for (std::size_t j = 0; j < n; ++j) jacobian_column(j);
        }
        nfev += static_cast<int>(n);

        // Qᵀ·fvec forms in wa4 along with R; its first n components go to qtf.
        factorise(m, n, jac, ipvt.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data(), fvec.data());

        if (iter == 1) {
            for (std::size_t j = 0; j < n; ++j) {
                diag[j] = wa2[j];
                if (wa2[j] == 0.0) diag[j] = 1.0;
            }
            for (std::size_t j = 0; j < n; ++j) wa3[j] = diag[j] * x[j];
            xnorm = minpack_enorm(wa3.data(), n);
            delta = options.factor * xnorm;
            if (delta == 0.0) delta = options.factor;
        }

        for (std::size_t j = 0; j < n; ++j) {
            jac(j, j) = wa1[j];
            qtf[j] = wa4[j];
        }

        double gnorm = 0.0;
        if (fnorm != 0.0) {
            for (std::size_t j = 0; j < n; ++j) {
                const std::size_t l = static_cast<std::size_t>(ipvt[j]);
                if (wa2[l] != 0.0) {
                    double sum = 0.0;
                    for (std::size_t i = 0; i <= j; ++i) sum += jac(i, j) * (qtf[i] / fnorm);
                    gnorm = max_of(gnorm, std::fabs(sum / wa2[l]));
                }
            }
        }
        if (gnorm <= gtol) info = 4;
        if (info != 0) break;

        for (std::size_t j = 0; j < n; ++j) diag[j] = max_of(diag[j], wa2[j]);

        double ratio = 0.0;
        do {
            lmpar(n, jac, ipvt.data(), diag.data(), qtf.data(), delta, par, wa1.data(),
                  wa2.data(), wa3.data(), wa4.data());
            for (std::size_t j = 0; j < n; ++j) {
                wa1[j] = -wa1[j];
                wa2[j] = x[j] + wa1[j];
                wa3[j] = diag[j] * wa1[j];
            }
            const double pnorm = minpack_enorm(wa3.data(), n);
            if (iter == 1) delta = min_of(delta, pnorm);

            const double fnorm1 = evaluate_with_norm(wa2.data(), wa4.data());
            ++nfev;

            double actred = -1.0;
            if (0.1 * fnorm1 < fnorm) {
                const double d = fnorm1 / fnorm;
                actred = 1.0 - d * d;
            }
            for (std::size_t j = 0; j < n; ++j) {
                wa3[j] = 0.0;
                const double temp = wa1[ipvt[j]];
                for (std::size_t i = 0; i <= j; ++i) wa3[i] += jac(i, j) * temp;
            }
            const double temp1 = minpack_enorm(wa3.data(), n) / fnorm;
            const double temp2 = std::sqrt(par) * pnorm / fnorm;
            const double prered = temp1 * temp1 + temp2 * temp2 / 0.5;
            const double dirder = -(temp1 * temp1 + temp2 * temp2);
            ratio = 0.0;
            if (prered != 0.0) ratio = actred / prered;

            if (ratio <= 0.25) {
                double temp = actred >= 0.0 ? 0.5 : 0.5 * dirder / (dirder + 0.5 * actred);
                if (0.1 * fnorm1 >= fnorm || temp < 0.1) temp = 0.1;
                delta = temp * min_of(delta, pnorm / 0.1);
                par /= temp;
            } else if (par == 0.0 || ratio >= 0.75) {
                delta = pnorm / 0.5;
                par = 0.5 * par;
            }

            if (ratio >= 1e-4) {
                for (std::size_t j = 0; j < n; ++j) {
                    x[j] = wa2[j];
                    wa2[j] = diag[j] * x[j];
                }
                fvec.swap(wa4);  // wa4 is written again before it is read
                xnorm = minpack_enorm(wa2.data(), n);
                fnorm = fnorm1;
                ++iter;
            }

            if (std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0) info = 1;
            if (delta <= xtol * xnorm) info = 2;
            if (std::fabs(actred) <= ftol && prered <= ftol && 0.5 * ratio <= 1.0 && info == 2)
                info = 3;
            if (info != 0) break;
            if (nfev >= maxfev) info = 5;
            if (std::fabs(actred) <= EPSMCH && prered <= EPSMCH && 0.5 * ratio <= 1.0) info = 6;
            if (delta <= EPSMCH * xnorm) info = 7;
            if (gnorm <= EPSMCH) info = 8;
            if (info != 0) break;
        } while (ratio < 1e-4);
        if (info != 0) break;
    }
    result.info = info;
    result.evaluations = nfev;
    return result;
}

}  // namespace kovra::numerics
