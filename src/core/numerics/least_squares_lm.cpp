#include "core/numerics/least_squares_lm.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// MINPACK's lmdif (Moré, Garbow, Hillstrom, Argonne 1980) written on contiguous column-major
// arrays. The arithmetic of every step is the reference algorithm's, in its order, so the
// iterates, the tests and the evaluation count are the same. Only independent work is
// regrouped (the dot products and updates of the Householder steps run side by side, Qᵀ·fvec
// forms with R), and a run that comes back to an earlier state, which then can only end at the
// evaluation budget, skips the repeats.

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

// A sum of squares in index order, kept for the norm of the same components later.
struct SquareSum {
    double sum = 0.0;
    bool valid = false;
};

double norm_of(const SquareSum& s, const double* v, std::size_t len) {
    if (s.valid && all_ordinary(v, len)) return std::sqrt(s.sum);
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
    // Every component zero or of ordinary size: the scaled sums reduce to this plain one.
    return all_ordinary(v, n) ? std::sqrt(s) : enorm_scaled(v, n);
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
    QrScratch qr;
    const ColumnMajor jac{fjac.data(), m};

    residuals(x.data(), fvec.data());
    int nfev = 1;
    double fnorm = minpack_enorm(fvec.data(), m);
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
        for (std::size_t j = 0; j < n; ++j) jacobian_column(j);
        nfev += static_cast<int>(n);

        // Qᵀ·fvec forms in wa4 along with R; its first n components go to qtf.
        std::copy(fvec.begin(), fvec.end(), wa4.begin());
        qrfac(m, n, jac, ipvt.data(), wa1.data(), wa2.data(), wa3.data(), wa4.data(), qr);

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

            residuals(wa2.data(), wa4.data());
            ++nfev;
            const double fnorm1 = minpack_enorm(wa4.data(), m);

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
                std::copy(wa4.begin(), wa4.end(), fvec.begin());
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
