#include "core/numerics/smoothing_spline.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/numerics/simd4.h"

// Written from the algorithm described in P. Dierckx, "Curve and Surface Fitting with Splines"
// (Oxford, 1993), chapters 4 and 5. Indices below are 1-based where they follow the book's
// notation; arrays are accessed through small helpers to keep that readable.

// Copies of the hot loops for wider vector registers, chosen when the program starts.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define KOVRA_SPLINE_CLONES 1
#else
#define KOVRA_SPLINE_CLONES 0
#endif

namespace kovra::numerics {

namespace {

using simd::Double4;
using simd::load4;
using simd::store4;

// Lanes of a and b (b's numbered 4 ... 7) picked into one vector.
#if defined(__clang__)
#define shuffle(a, b, i0, i1, i2, i3) __builtin_shufflevector(a, b, i0, i1, i2, i3)
#else
#define shuffle(a, b, i0, i1, i2, i3) __builtin_shuffle(a, b, simd::Long4{i0, i1, i2, i3})
#endif

// Knots around the interval [t0, t1) of a cubic spline and the reciprocals of their differences
// (0 where knots coincide).
struct CubicKnots {
    double tm2, tm1, t0, t1, t2, t3;
    double r11, r21, r22, r31, r32, r33;
    // Whether no two of the knots involved coincide.
    bool plain() const { return r11 != 0.0 && r21 != 0.0 && r22 != 0.0 && r31 != 0.0 && r32 != 0.0 && r33 != 0.0; }
};

// The knots around t[l] (1-based knot array).
inline CubicKnots cubic_knots(const std::vector<double>& t, std::size_t l) {
    auto recip = [](double d) { return d == 0.0 ? 0.0 : 1.0 / d; };
    CubicKnots k;
    k.tm2 = t[l - 2], k.tm1 = t[l - 1], k.t0 = t[l], k.t1 = t[l + 1], k.t2 = t[l + 2], k.t3 = t[l + 3];
    k.r11 = recip(k.t1 - k.t0);
    k.r21 = recip(k.t1 - k.tm1), k.r22 = recip(k.t2 - k.t0);
    k.r31 = recip(k.t1 - k.tm2), k.r32 = recip(k.t2 - k.tm1), k.r33 = recip(k.t3 - k.t0);
    return k;
}

// The four non-zero cubic B-splines at x, by the recurrence written out; V is a double or a
// Double4 (four points, one lane each), with the same operations in the same order.
template <class V>
inline void cubic_basis(const CubicKnots& k, V x, V& h1, V& h2, V& h3, V& h4) {
    V f = V{} + k.r11;
    h1 = 0.0 + f * (k.t1 - x);
    h2 = f * (x - k.t0);
    V g1 = h1, g2 = h2;
    f = g1 * k.r21;
    h1 = 0.0 + f * (k.t1 - x);
    h2 = f * (x - k.tm1);
    f = g2 * k.r22;
    h2 += f * (k.t2 - x);
    h3 = f * (x - k.t0);
    g1 = h1, g2 = h2;
    const V g3 = h3;
    f = g1 * k.r31;
    h1 = 0.0 + f * (k.t1 - x);
    h2 = f * (x - k.tm2);
    f = g2 * k.r32;
    h2 += f * (k.t2 - x);
    h3 = f * (x - k.tm1);
    f = g3 * k.r33;
    h3 += f * (k.t3 - x);
    h4 = f * (x - k.t0);
}


constexpr double TOL = 0.001;  // relative tolerance on f(p) = s
constexpr int MAXIT = 20;      // iterations for the smoothing parameter

// Row-major band matrix with 1-based (row, col) access.
struct Band {
    std::size_t rows = 0, cols = 0;
    std::vector<double> data;
    Band(std::size_t r, std::size_t c) : rows(r), cols(c), data(r * c, 0.0) {}
    double& operator()(std::size_t i, std::size_t j) { return data[(i - 1) * cols + (j - 1)]; }
    double operator()(std::size_t i, std::size_t j) const { return data[(i - 1) * cols + (j - 1)]; }
    const double* row(std::size_t i) const { return data.data() + (i - 1) * cols; }
    // r rows of zeros, keeping the storage already held.
    void reset(std::size_t r) {
        rows = r;
        data.assign(r * cols, 0.0);
    }
};

// Non-zero B-splines of degree k at x, for t(l) <= x < t(l+1): h[1..k+1].
void bsplines(const std::vector<double>& t, int k, double x, std::size_t l, double* h) {
    double hh[20];
    h[1] = 1.0;
    for (int j = 1; j <= k; ++j) {
        for (int i = 1; i <= j; ++i) hh[i] = h[i];
        h[1] = 0.0;
        for (int i = 1; i <= j; ++i) {
            const std::size_t li = l + static_cast<std::size_t>(i);
            const std::size_t lj = li - static_cast<std::size_t>(j);
            if (t[li] == t[lj]) {
                h[i + 1] = 0.0;
                continue;
            }
            const double f = hh[i] / (t[li] - t[lj]);
            h[i] += f * (t[li] - x);
            h[i + 1] = f * (x - t[lj]);
        }
    }
}

// bsplines() with the reciprocal knot differences of the current interval kept between calls:
// consecutive data points mostly share an interval, and the divisions dominate otherwise.
class BsplineEvaluator {
public:
    BsplineEvaluator(const std::vector<double>& t, int k) : t_(t), k_(k) {}
    void operator()(double x, std::size_t l, double* h) {
        if (l != l_) {
            l_ = l;
            for (int j = 1; j <= k_; ++j)
                for (int i = 1; i <= j; ++i) {
                    const double d = t_[l + static_cast<std::size_t>(i)] - t_[l + static_cast<std::size_t>(i - j)];
                    inv_[j][i] = d == 0.0 ? 0.0 : 1.0 / d;
                }
        }
        switch (k_) {
        case 1: evaluate_fixed<1>(x, l, h); break;
        case 2: evaluate_fixed<2>(x, l, h); break;
        case 3: evaluate_fixed<3>(x, l, h); break;
        case 4: evaluate_fixed<4>(x, l, h); break;
        default: evaluate_fixed<5>(x, l, h); break;
        }
    }

private:
    // The same recurrence with the degree known, so that the values stay in registers.
    template <int K>
    void evaluate_fixed(double x, std::size_t l, double* out) const {
        double h[K + 2], hh[K + 2];
        h[1] = 1.0;
        for (int j = 1; j <= K; ++j) {
            for (int i = 1; i <= j; ++i) hh[i] = h[i];
            h[1] = 0.0;
            for (int i = 1; i <= j; ++i) {
                const std::size_t li = l + static_cast<std::size_t>(i);
                const std::size_t lj = li - static_cast<std::size_t>(j);
                if (inv_[j][i] == 0.0) {
                    h[i + 1] = 0.0;
                    continue;
                }
                const double f = hh[i] * inv_[j][i];
                h[i] += f * (t_[li] - x);
                h[i + 1] = f * (x - t_[lj]);
            }
        }
        for (int i = 1; i <= K + 1; ++i) out[i] = h[i];
    }

    const std::vector<double>& t_;
    int k_;
    std::size_t l_ = static_cast<std::size_t>(-1);
    double inv_[8][8] = {};
};

// Givens rotation that annihilates piv against ww (ww becomes the new diagonal).
void givens(double piv, double& ww, double& cos, double& sin) {
    const double store = std::abs(piv);
    double dd;
    if (store >= ww) dd = store * std::sqrt(1.0 + (ww / piv) * (ww / piv));
    else dd = ww * std::sqrt(1.0 + (piv / ww) * (piv / ww));
    cos = ww / dd;
    sin = piv / dd;
    ww = dd;
}

void rotate(double cos, double sin, double& a, double& b) {
    const double s1 = a, s2 = b;
    b = cos * s2 + sin * s1;
    a = cos * s1 - sin * s2;
}

// Back substitution for an upper triangular band matrix of bandwidth k: c[1..n].
void back_substitute(const Band& a, const std::vector<double>& z, std::size_t n, std::size_t k,
                     std::vector<double>& c) {
    const std::size_t k1 = k - 1;
    c[n] = z[n] / a(n, 1);
    if (n == 1) return;
    std::size_t i = n - 1;
    for (std::size_t j = 2; j <= n; ++j) {
        double store = z[i];
        const std::size_t i1 = (j <= k1) ? j - 1 : k1;
        std::size_t m = i;
        for (std::size_t l = 1; l <= i1; ++l) {
            ++m;
            store -= c[m] * a(i, l + 1);
        }
        c[i] = store / a(i, 1);
        --i;
    }
}

// Jumps of the k-th derivative of the B-splines at the interior knots: rows of b.
void discontinuities(const std::vector<double>& t, std::size_t n, std::size_t k2, Band& b) {
    const std::size_t k1 = k2 - 1;
    const std::size_t k = k1 - 1;
    const std::size_t nk1 = n - k1;
    const std::size_t nrint = nk1 - k;
    const double fac = static_cast<double>(nrint) / (t[nk1 + 1] - t[k1]);
    double h[40];
    for (std::size_t l = k2; l <= nk1; ++l) {
        const std::size_t lmk = l - k1;
        for (std::size_t j = 1; j <= k1; ++j) {
            h[j] = t[l] - t[l + j - k2];
            h[j + k1] = t[l] - t[l + j];
        }
        std::size_t lp = lmk;
        for (std::size_t j = 1; j <= k2; ++j) {
            std::size_t jk = j;
            double prod = h[j];
            for (std::size_t i = 1; i <= k; ++i) {
                ++jk;
                prod = prod * h[jk] * fac;
            }
            b(lmk, j) = (t[lp + k1] - t[lp]) / prod;
            ++lp;
        }
    }
}

// Next smoothing parameter from three points of f(p) - s by rational interpolation; also moves
// (p1, f1) or (p3, f3) so that f1 > 0 > f3.
double rational_step(double& p1, double& f1, double p2, double f2, double& p3, double& f3) {
    double p;
    if (p3 > 0.0) {
        const double h1 = f1 * (f2 - f3);
        const double h2 = f2 * (f3 - f1);
        const double h3 = f3 * (f1 - f2);
        p = -(p1 * p2 * h3 + p2 * p3 * h1 + p3 * p1 * h2) / (p1 * h1 + p2 * h2 + p3 * h3);
    } else {
        p = (p1 * (f1 - f3) * f2 - p2 * (f2 - f3) * f1) / ((f1 - f2) * f3);
    }
    if (f2 < 0.0) {
        p3 = p2;
        f3 = f2;
    } else {
        p1 = p2;
        f1 = f2;
    }
    return p;
}

// Adds one knot at the middle data point of the interval with the largest residual sum among
// those that hold data points. false when no interval can take one.
bool add_knot(const Array& x, std::vector<double>& t, std::size_t& n, std::vector<double>& fpint,
              std::vector<std::size_t>& nrdata, std::size_t& nrint) {
    const std::size_t k = (n - nrint - 1) / 2;
    double fpmax = 0.0;
    std::size_t number = 0, maxpt = 0, maxbeg = 0;
    std::size_t jbegin = 1;
    for (std::size_t j = 1; j <= nrint; ++j) {
        const std::size_t jpoint = nrdata[j];
        if (!(fpmax >= fpint[j]) && jpoint != 0) {
            fpmax = fpint[j];
            number = j;
            maxpt = jpoint;
            maxbeg = jbegin;
        }
        jbegin += jpoint + 1;
    }
    if (number == 0) return false;
    const std::size_t ihalf = maxpt / 2 + 1;
    const std::size_t nrx = maxbeg + ihalf;
    const std::size_t next = number + 1;
    if (next <= nrint) {
        for (std::size_t j = next; j <= nrint; ++j) {
            const std::size_t jj = next + nrint - j;
            fpint[jj + 1] = fpint[jj];
            nrdata[jj + 1] = nrdata[jj];
            t[jj + k + 1] = t[jj + k];
        }
    }
    nrdata[number] = ihalf - 1;
    nrdata[next] = maxpt - ihalf;
    const double am = static_cast<double>(maxpt);
    fpint[number] = fpmax * static_cast<double>(nrdata[number]) / am;
    fpint[next] = fpmax * static_cast<double>(nrdata[next]) / am;
    t[next + k] = x[nrx - 1];
    ++n;
    ++nrint;
    return true;
}

// In-place Cholesky factor R (upper, positive diagonal) of a symmetric band matrix stored as
// n(j, d+1) = N(j, j+d), d < width; then z := R⁻ᵀz. false for a pivot that is not positive.
bool band_cholesky(Band& n, std::vector<double>& z, std::size_t size, std::size_t width) {
    for (std::size_t j = 1; j <= size; ++j) {
        for (std::size_t d = 0; d < width && j + d <= size; ++d) {
            double sum = n(j, d + 1);
            for (std::size_t i = 1; i + d < width && i < j; ++i) sum -= n(j - i, i + 1) * n(j - i, i + d + 1);
            if (d == 0) {
                if (!(sum > 0.0) || !std::isfinite(sum)) return false;
                n(j, 1) = std::sqrt(sum);
            } else {
                n(j, d + 1) = sum / n(j, 1);
            }
        }
        double r = z[j];
        for (std::size_t i = 1; i < width && i < j; ++i) r -= n(j - i, i + 1) * z[j - i];
        z[j] = r / n(j, 1);
    }
    return true;
}

// Normal equations AᵀA c = Aᵀy of the least-squares spline (band of width k+1), factorised
// AᵀA = RᵀR into `a` with z = R⁻ᵀAᵀy. Stores the B-spline values of every point in q.
// false when the factorisation meets a pivot that is not positive.
// cholesky_pass() for cubic splines: the B-spline recurrence and the sums of one knot interval
// are written out so that they stay in registers. Same operations in the same order: the
// recurrence runs on four points at once (one lane each), and the sums N(j0+i, j0+i+d) of a
// point are added lane by lane, lanes holding different sums, points in order.
#if KOVRA_SPLINE_CLONES
__attribute__((target_clones("avx2", "default")))
#endif
void accumulate_cubic(const Array& x, const Array& y, const std::vector<double>& t, std::size_t m,
                      std::size_t nk1, Band& a, std::vector<double>& z, Band& q) {
    double* q1 = &q(1, 1);
    double* q2 = &q(2, 1);
    double* q3 = &q(3, 1);
    double* q4 = &q(4, 1);
    std::size_t l = 4;
    std::size_t it = 1;
    while (it <= m) {
        while (!(x[it] < t[l + 1] || l == nk1)) ++l;
        // The points of this knot interval: it ... stop - 1 (x ascends).
        const std::size_t stop =
            l == nk1 ? m + 1
                     : static_cast<std::size_t>(std::lower_bound(x.data() + it + 1, x.data() + m + 1, t[l + 1]) - x.data());
        // Reciprocal knot differences are 0 for coinciding knots: the value it scales then stays,
        // and the next one is zero, as in the general recurrence.
        const CubicKnots knots = cubic_knots(t, l);
        // Lanes: row 1 (N11 N12 N13 N14), row 2 (- N22 N23 N24), row 3 (- - N33 N34),
        // row 4 (- - - N44) and the right-hand side.
        Double4 s1 = {0, 0, 0, 0}, s2 = s1, s3 = s1, s4 = s1, sz = s1;
        auto add_point = [&](double h1, double h2, double h3, double h4, double yi) {
            const Double4 hv = {h1, h2, h3, h4};
            s1 += Double4{h1, h1, h1, h1} * hv;
            s2 += Double4{h2, h2, h2, h2} * hv;
            s3 += Double4{h3, h3, h3, h3} * hv;
            s4 += Double4{h4, h4, h4, h4} * hv;
            sz += hv * Double4{yi, yi, yi, yi};
        };
        for (; it + 4 <= stop; it += 4) {
            const Double4 xi = load4(&x[it]);
            Double4 h1, h2, h3, h4;
            cubic_basis(knots, xi, h1, h2, h3, h4);
            store4(q1 + it - 1, h1);
            store4(q2 + it - 1, h2);
            store4(q3 + it - 1, h3);
            store4(q4 + it - 1, h4);
            // One vector per point: (h1, h2, h3, h4) of points it ... it + 3.
            const Double4 e0 = shuffle(h1, h2, 0, 4, 2, 6), e1 = shuffle(h1, h2, 1, 5, 3, 7);
            const Double4 e2 = shuffle(h3, h4, 0, 4, 2, 6), e3 = shuffle(h3, h4, 1, 5, 3, 7);
            const Double4 point[4] = {shuffle(e0, e2, 0, 1, 4, 5), shuffle(e1, e3, 0, 1, 4, 5),
                                      shuffle(e0, e2, 2, 3, 6, 7), shuffle(e1, e3, 2, 3, 6, 7)};
            const Double4 yv = load4(&y[it]);
            for (int p = 0; p < 4; ++p) {
                const Double4 hv = point[p];
                s1 += shuffle(hv, hv, 0, 0, 0, 0) * hv;
                s2 += shuffle(hv, hv, 1, 1, 1, 1) * hv;
                s3 += shuffle(hv, hv, 2, 2, 2, 2) * hv;
                s4 += shuffle(hv, hv, 3, 3, 3, 3) * hv;
                const double yi = yv[p];
                sz += hv * Double4{yi, yi, yi, yi};
            }
        }
        for (; it < stop; ++it) {
            const double xi = x[it];
            double h1, h2, h3, h4;
            cubic_basis(knots, xi, h1, h2, h3, h4);
            q1[it - 1] = h1, q2[it - 1] = h2, q3[it - 1] = h3, q4[it - 1] = h4;
            add_point(h1, h2, h3, h4, y[it]);
        }
        const std::size_t j0 = l - 4;
        double* r1 = &a(j0 + 1, 1);
        double* r2 = &a(j0 + 2, 1);
        double* r3 = &a(j0 + 3, 1);
        double* r4 = &a(j0 + 4, 1);
        r1[0] += s1[0], r1[1] += s1[1], r1[2] += s1[2], r1[3] += s1[3];
        r2[0] += s2[1], r2[1] += s2[2], r2[2] += s2[3];
        r3[0] += s3[2], r3[1] += s3[3];
        r4[0] += s4[3];
        z[j0 + 1] += sz[0], z[j0 + 2] += sz[1], z[j0 + 3] += sz[2], z[j0 + 4] += sz[3];
    }
}

// Sum of squared residuals of the cubic spline with coefficients c at the data, through the
// stored B-spline values; each point's square goes to squared. The interval index advances at
// most once a point, as the knot placement guarantees. Four points at a time where they share
// an interval, the sum still taken point by point.
#if KOVRA_SPLINE_CLONES
__attribute__((target_clones("avx2", "default")))
#endif
double residual_cubic(const Array& x, const Array& y, const std::vector<double>& t, std::size_t m,
                      std::size_t nk1, const std::vector<double>& c, const Band& q, Array& squared,
                      std::vector<double>* interval_sums, std::size_t nrint) {
    const double* q1 = q.row(1);
    const double* q2 = q.row(2);
    const double* q3 = q.row(3);
    const double* q4 = q.row(4);
    double sum = 0.0;
    // Sum of the interval being passed (a point on a knot counts half to each side).
    double fpart = 0.0;
    std::size_t interval = 1;
    std::size_t l = 5;
    std::size_t it = 1;
    while (it <= m) {
        const bool fresh = !(x[it] < t[l] || l > nk1);
        if (fresh) ++l;
        const std::size_t stop =
            l > nk1 ? m + 1 : static_cast<std::size_t>(std::lower_bound(x.data() + it + 1, x.data() + m + 1, t[l]) - x.data());
        const double* cc = &c[l - 5 + 1];
        const double c0 = cc[0], c1 = cc[1], c2 = cc[2], c3 = cc[3];
        if (interval_sums) {
            // The first point alone, for the split at the knot, then the others in order.
            const double term = (((0.0 + c0 * q1[it - 1]) + c1 * q2[it - 1]) + c2 * q3[it - 1]) + c3 * q4[it - 1];
            const double r = (term - y[it]) * (term - y[it]);
            squared[it] = r;
            sum += r;
            fpart += r;
            if (fresh) {
                const double store = r * 0.5;
                (*interval_sums)[interval++] = fpart - store;
                fpart = store;
            }
            for (++it; it + 4 <= stop; it += 4) {
                const Double4 term4 = (((0.0 + c0 * load4(q1 + it - 1)) + c1 * load4(q2 + it - 1)) +
                                       c2 * load4(q3 + it - 1)) +
                                      c3 * load4(q4 + it - 1);
                const Double4 d = term4 - load4(&y[it]);
                const Double4 r4 = d * d;
                store4(&squared[it], r4);
                for (int p = 0; p < 4; ++p) {
                    sum += r4[p];
                    fpart += r4[p];
                }
            }
            for (; it < stop; ++it) {
                const double term1 = (((0.0 + c0 * q1[it - 1]) + c1 * q2[it - 1]) + c2 * q3[it - 1]) + c3 * q4[it - 1];
                const double r1 = (term1 - y[it]) * (term1 - y[it]);
                squared[it] = r1;
                sum += r1;
                fpart += r1;
            }
            continue;
        }
        for (; it + 4 <= stop; it += 4) {
            const Double4 term = (((0.0 + c0 * load4(q1 + it - 1)) + c1 * load4(q2 + it - 1)) +
                                  c2 * load4(q3 + it - 1)) +
                                 c3 * load4(q4 + it - 1);
            const Double4 d = term - load4(&y[it]);
            const Double4 r = d * d;
            store4(&squared[it], r);
            sum += r[0];
            sum += r[1];
            sum += r[2];
            sum += r[3];
        }
        for (; it < stop; ++it) {
            const double term = (((0.0 + c0 * q1[it - 1]) + c1 * q2[it - 1]) + c2 * q3[it - 1]) + c3 * q4[it - 1];
            const double r = (term - y[it]) * (term - y[it]);
            squared[it] = r;
            sum += r;
        }
    }
    if (interval_sums) (*interval_sums)[nrint] = fpart;
    return sum;
}

bool cholesky_pass(const Array& x, const Array& y, const std::vector<double>& t, std::size_t m,
                   std::size_t k, std::size_t nk1, Band& a, std::vector<double>& z, Band& q, double* h) {
    const std::size_t k1 = k + 1;
    if (k == 3) {
        accumulate_cubic(x, y, t, m, nk1, a, z, q);
        return band_cholesky(a, z, nk1, k1);
    }
    // a(j, d+1) first holds N(j, j+d), then R(j, j+d).
    BsplineEvaluator splines(t, static_cast<int>(k));
    // The points of one knot interval add into the same rows: their sums are kept locally and
    // added to the matrix when the interval changes.
    double local[8][8] = {}, local_z[8] = {};
    std::size_t l = k1, open_l = 0;
    auto flush = [&]() {
        if (open_l == 0) return;
        const std::size_t j0 = open_l - k1;
        for (std::size_t i = 1; i <= k1; ++i) {
            double* row = &a(j0 + i, 1);
            for (std::size_t d = 0; i + d <= k1; ++d) {
                row[d] += local[i][d];
                local[i][d] = 0.0;
            }
            z[j0 + i] += local_z[i];
            local_z[i] = 0.0;
        }
    };
    for (std::size_t it = 1; it <= m; ++it) {
        const double xi = x[it];
        while (!(xi < t[l + 1] || l == nk1)) ++l;
        if (l != open_l) {
            flush();
            open_l = l;
        }
        splines(xi, l, h);
        for (std::size_t i = 1; i <= k1; ++i) {
            q(i, it) = h[i];
            const double hi = h[i];
            for (std::size_t d = 0; i + d <= k1; ++d) local[i][d] += hi * h[i + d];
            local_z[i] += hi * y[it];
        }
    }
    flush();
    return band_cholesky(a, z, nk1, k1);
}

// Rotates the rows 1 ... n8 of B, scaled by pinv, into the triangle g and the right-hand side c.
void rotate_in_penalty(const Band& b, double pinv, Band& g, std::vector<double>& c, std::size_t n8,
                       std::size_t nk1, std::size_t k1, std::size_t k2) {
    double h[12];
    for (std::size_t it = 1; it <= n8; ++it) {
        for (std::size_t i = 1; i <= k2; ++i) h[i] = b(it, i) * pinv;
        double yi = 0.0;
        for (std::size_t j = it; j <= nk1; ++j) {
            // Once the row is all zeros the remaining rotations are identities.
            bool zero_row = true;
            for (std::size_t i = 1; i <= k2; ++i) zero_row = zero_row && h[i] == 0.0;
            if (zero_row) break;
            const double piv = h[1];
            double cs, sn;
            givens(piv, g(j, 1), cs, sn);
            rotate(cs, sn, yi, c[j]);
            if (j == nk1) break;
            const std::size_t i2 = (j > n8) ? nk1 - j : k1;
            for (std::size_t i = 1; i <= i2; ++i) {
                rotate(cs, sn, h[i + 1], g(j, i + 1));
                h[i] = h[i + 1];
            }
            h[i2 + 1] = 0.0;
        }
    }
}

// Smoothing-spline coefficients for 1/p through the normal equations
// (RᵀR + BᵀB/p²) c = Rᵀz, for knot counts where rotating every row of B in would cost
// O(knots²). false when the factorisation breaks down.
bool penalised_solve(const Band& a, const std::vector<double>& z, const Band& b, std::size_t nk1,
                     std::size_t n8, std::size_t k1, double pinv, std::vector<double>& c) {
    const std::size_t k2 = k1 + 1;
    Band nb(nk1, k2);
    std::vector<double> rhs(nk1 + 2, 0.0);
    for (std::size_t i = 1; i <= nk1; ++i)
        for (std::size_t d1 = 0; d1 < k1 && i + d1 <= nk1; ++d1) {
            rhs[i + d1] += a(i, d1 + 1) * z[i];
            for (std::size_t d2 = d1; d2 < k1 && i + d2 <= nk1; ++d2)
                nb(i + d1, d2 - d1 + 1) += a(i, d1 + 1) * a(i, d2 + 1);
        }
    const double w = pinv * pinv;
    for (std::size_t it = 1; it <= n8; ++it)
        for (std::size_t i1 = 1; i1 <= k2 && it + i1 - 1 <= nk1; ++i1)
            for (std::size_t i2 = i1; i2 <= k2 && it + i2 - 1 <= nk1; ++i2)
                nb(it + i1 - 1, i2 - i1 + 1) += b(it, i1) * b(it, i2) * w;
    if (!band_cholesky(nb, rhs, nk1, k2)) return false;
    back_substitute(nb, rhs, nk1, k2, c);
    return true;
}

}  // namespace

std::optional<SmoothingSpline> fit_smoothing_spline(const Array& xs, const Array& ys, double s,
                                                    int degree) {
    const std::size_t m = xs.size();
    if (degree < 1 || degree > 5 || ys.size() != m || m <= static_cast<std::size_t>(degree)) return std::nullopt;
    if (!(s >= 0.0) || !std::isfinite(s)) return std::nullopt;
    for (std::size_t i = 0; i < m; ++i) {
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i])) return std::nullopt;
        if (i > 0 && xs[i - 1] > xs[i]) return std::nullopt;
    }
    if (!(xs[m - 1] > xs[0])) return std::nullopt;

    const std::size_t k = static_cast<std::size_t>(degree);
    const std::size_t k1 = k + 1, k2 = k + 2;
    const std::size_t nmin = 2 * k1;
    const std::size_t nmax = m + k1;
    const std::size_t nest = std::max(m + k + 1, 2 * k + 3);
    // The usual wrappers first allow max(m/2, 2k+2) knots and, when that bound is reached,
    // continue from the knots found with room for m + k + 1: the knot additions of the step
    // that reached the first bound stop there, and the continuation's first step adds one knot.
    const std::size_t first_bound = std::max(m / 2, 2 * k1);
    bool first_bound_passed = false;
    bool resumed = false;
    const double xb = xs[0], xe = xs[m - 1];
    const double acc = TOL * s;

    // 1-based working arrays.
    Array x(m + 1), y(m + 1);
    for (std::size_t i = 0; i < m; ++i) {
        x[i + 1] = xs[i];
        y[i + 1] = ys[i];
    }
    const Array& xdata = xs;  // 0-based view for add_knot
    std::vector<double> t(nest + 2, 0.0), c(nest + 2, 0.0), z(nest + 2, 0.0);
    std::vector<double> fpint(nest + 2, 0.0);
    std::vector<std::size_t> nrdata(nest + 2, 0);
    // a, g and b grow with the knots; q holds the B-spline values of every point, q(i, point).
    Band a(0, k1), g(0, k2), b(0, k2), q(k1, m);
    double h[12];

    std::size_t n = nmin;
    double fp = 0.0, fp0 = 0.0, fpold = 0.0, fpms = 0.0;
    std::size_t nplus = 0;
    bool first = true;  // the least-squares polynomial is being computed
    nrdata[1] = m - 2;

    auto place_interpolation_knots = [&]() {
        n = nmax;
        const std::size_t mk1 = m - k1;
        if (mk1 == 0) return;
        const std::size_t k3 = k / 2;
        std::size_t i = k2, j = k3 + 2;
        for (std::size_t l = 1; l <= mk1; ++l, ++i, ++j)
            t[i] = (k3 * 2 == k) ? (x[j] + x[j - 1]) * 0.5 : x[j];
    };

    // Evaluates the spline with coefficients c at the data, through the stored B-splines.
    Array squared(m + 1, 0.0);  // squared residual of each point, from the last residual_sum
    // With intervals (while knots are being placed) the cubic path also leaves the residual sum
    // of every knot interval in fpint and sets interval_sums_ready.
    bool interval_sums_ready = false;
    auto residual_sum = [&](std::size_t nk1, bool intervals = false) {
        interval_sums_ready = intervals && k1 == 4;
        if (k1 == 4) return residual_cubic(x, y, t, m, nk1, c, q, squared, intervals ? &fpint : nullptr, nk1 - k);
        double sum = 0.0;
        std::size_t l = k2;
        for (std::size_t it = 1; it <= m; ++it) {
            if (!(x[it] < t[l] || l > nk1)) ++l;
            std::size_t l0 = l - k2;
            double term = 0.0;
            for (std::size_t j = 1; j <= k1; ++j) term += c[++l0] * q(j, it);
            const double r = (term - y[it]) * (term - y[it]);
            squared[it] = r;
            sum += r;
        }
        return sum;
    };

    bool smoothing_phase = false;
    for (std::size_t iter = 1; iter <= m; ++iter) {
        if (n == nmin) first = true;
        const std::size_t nrint = n - nmin + 1;
        const std::size_t nk1 = n - k1;
        for (std::size_t j = 1, i = n; j <= k1; ++j, --i) {
            t[j] = xb;
            t[i] = xe;
        }
        // Least-squares spline for these knots. The triangle R of the observation matrix and
        // z = Qᵀy come from the banded normal equations by Cholesky (R has a positive diagonal,
        // as the Givens rotations give it); only when that factorisation breaks down are the
        // rows rotated in one by one.
        fp = 0.0;
        std::fill(z.begin(), z.end(), 0.0);
        a.reset(nk1);
        std::size_t l = k1;
        if (cholesky_pass(x, y, t, m, k, nk1, a, z, q, h)) {
            back_substitute(a, z, nk1, k1, c);
            fp = residual_sum(nk1, true);
        } else {
        std::fill(z.begin(), z.end(), 0.0);
        a.reset(nk1);
        for (std::size_t it = 1; it <= m; ++it) {
            const double xi = x[it];
            double yi = y[it];
            while (!(xi < t[l + 1] || l == nk1)) ++l;
            bsplines(t, static_cast<int>(k), xi, l, h);
            for (std::size_t i = 1; i <= k1; ++i) q(i, it) = h[i];
            std::size_t j = l - k1;
            for (std::size_t i = 1; i <= k1; ++i) {
                ++j;
                const double piv = h[i];
                if (piv == 0.0) continue;
                double cs, sn;
                givens(piv, a(j, 1), cs, sn);
                rotate(cs, sn, yi, z[j]);
                if (i == k1) break;
                std::size_t i2 = 1;
                for (std::size_t i1 = i + 1; i1 <= k1; ++i1) {
                    ++i2;
                    rotate(cs, sn, h[i1], a(j, i2));
                }
            }
            fp += yi * yi;
        }
        back_substitute(a, z, nk1, k1, c);
        residual_sum(nk1, true);  // the per-point residuals for the interval sums
        }
        if (first) fp0 = fp;
        fpint[n] = fp0;
        fpint[n - 1] = fpold;
        nrdata[n] = nplus;
        fpms = fp - s;
        if (std::abs(fpms) < acc) break;
        if (fpms < 0.0) {
            if (!first) smoothing_phase = true;  // the polynomial itself is accepted otherwise
            break;
        }
        if (n == nmax) break;   // interpolating spline
        if (n == nest) break;   // no room for more knots
        if (first || resumed) {
            nplus = 1;
            first = false;
            resumed = false;
        } else {
            std::size_t npl1 = nplus * 2;
            const double rn = static_cast<double>(nplus);
            if (fpold - fp > acc) {
                const double est = rn * fpms / (fpold - fp);
                npl1 = est >= 1e9 ? static_cast<std::size_t>(1e9) : static_cast<std::size_t>(est);
            }
            nplus = std::min(nplus * 2, std::max({npl1, nplus / 2, std::size_t{1}}));
        }
        fpold = fp;
        // Residual sum per knot interval; a point on a knot counts half to each side.
        if (!interval_sums_ready) {
            double fpart = 0.0;
            std::size_t i = 1;
            l = k2;
            bool fresh = false;
            for (std::size_t it = 1; it <= m; ++it) {
                if (!(x[it] < t[l] || l > nk1)) {
                    fresh = true;
                    ++l;
                }
                const double term = squared[it];
                fpart += term;
                if (fresh) {
                    const double store = term * 0.5;
                    fpint[i] = fpart - store;
                    ++i;
                    fpart = store;
                    fresh = false;
                }
            }
            fpint[nrint] = fpart;
        }
        std::size_t nr = nrint;
        bool restart_interpolation = false, stop = false;
        for (std::size_t add = 1; add <= nplus; ++add) {
            if (!add_knot(xdata, t, n, fpint, nrdata, nr)) {
                stop = true;
                break;
            }
            if (n == nmax) {
                restart_interpolation = true;
                break;
            }
            if (n == nest) break;
            if (!first_bound_passed && n == first_bound) {
                first_bound_passed = true;
                resumed = true;
                break;
            }
        }
        if (restart_interpolation) place_interpolation_knots();
        if (stop) break;
    }

    if (smoothing_phase) {
        // Smoothing parameter p: rows of the derivative jumps, weighted 1/p, are rotated in.
        const std::size_t nk1 = n - k1;
        g.reset(nk1);
        b.reset(n - nmin + 1);
        discontinuities(t, n, k2, b);
        double p1 = 0.0, f1 = fp0 - s, p3 = -1.0, f3 = fpms;
        double p = 0.0;
        for (std::size_t i = 1; i <= nk1; ++i) p += a(i, 1);
        p = static_cast<double>(nk1) / p;
        bool ich1 = false, ich3 = false;
        const std::size_t n8 = n - nmin;
        for (int iter = 1; iter <= MAXIT; ++iter) {
            const double pinv = 1.0 / p;
            for (std::size_t i = 1; i <= nk1; ++i) {
                c[i] = z[i];
                g(i, k2) = 0.0;
                for (std::size_t j = 1; j <= k1; ++j) g(i, j) = a(i, j);
            }
            // Rotating the rows of B in costs O(n8 · nk1); beyond a few hundred knots the
            // equivalent normal equations are solved instead.
            const bool by_rotation = n8 * nk1 <= 250'000 || !penalised_solve(a, z, b, nk1, n8, k1, pinv, c);
            if (by_rotation) rotate_in_penalty(b, pinv, g, c, n8, nk1, k1, k2);
            if (by_rotation) {
                std::vector<double> rhs(c);
                back_substitute(g, rhs, nk1, k2, c);
            }
            fp = residual_sum(nk1);
            fpms = fp - s;
            if (std::abs(fpms) < acc) break;
            if (iter == MAXIT) break;
            const double p2 = p, f2 = fpms;
            if (!ich3) {
                if (!((f2 - f3) > acc)) {
                    p3 = p2;
                    f3 = f2;
                    p *= 0.04;
                    if (p <= p1) p = p1 * 0.9 + p2 * 0.1;
                    continue;
                }
                if (f2 < 0.0) ich3 = true;
            }
            if (!ich1) {
                if (!((f1 - f2) > acc)) {
                    p1 = p2;
                    f1 = f2;
                    p /= 0.04;
                    if (p3 < 0.0) continue;
                    if (p >= p3) p = p2 * 0.1 + p3 * 0.9;
                    continue;
                }
                if (f2 > 0.0) ich1 = true;
            }
            if (f2 >= f1 || f2 <= f3) break;  // not proceeding as expected: keep this spline
            p = rational_step(p1, f1, p2, f2, p3, f3);
        }
    }

    SmoothingSpline spline;
    spline.degree = degree;
    spline.knots.assign(t.begin() + 1, t.begin() + 1 + static_cast<std::ptrdiff_t>(n));
    spline.coefficients.assign(c.begin() + 1, c.begin() + 1 + static_cast<std::ptrdiff_t>(n - k1));
    spline.residual = fp;
    for (const double v : spline.coefficients)
        if (!std::isfinite(v)) return std::nullopt;
    return spline;
}

Array evaluate(const SmoothingSpline& spline, const Array& xs) {
    const std::size_t k = static_cast<std::size_t>(spline.degree);
    const std::size_t k1 = k + 1, k2 = k + 2;
    const std::size_t n = spline.knots.size();
    Array out(xs.size());
    if (n < 2 * k1) return out;
    std::vector<double> t(n + 1);
    for (std::size_t i = 0; i < n; ++i) t[i + 1] = spline.knots[i];
    const std::size_t nk1 = n - k1;
    double h[12];
    BsplineEvaluator splines(t, spline.degree);
    // Cubic pieces: knots and reciprocal knot differences of the current interval.
    std::size_t cubic_l = 0;
    bool cubic_plain = false;
    CubicKnots cubic_knots_l{};
    std::size_t l = k1, l1 = l + 1;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        const double arg = xs[i];
        if (std::isnan(arg)) {
            out[i] = arg;
            continue;
        }
        while (!(arg < t[l1] || l == nk1)) {
            l = l1;
            l1 = l + 1;
        }
        while (!(arg >= t[l] || l1 == k2)) {
            l1 = l;
            l = l - 1;
        }
        if (k == 3) {
            if (l != cubic_l) {
                cubic_l = l;
                cubic_knots_l = cubic_knots(t, l);
                cubic_plain = cubic_knots_l.plain();
            }
            if (cubic_plain) {
                // The recurrence written out for an interval without coinciding knots.
                double h1, h2, h3, h4;
                cubic_basis(cubic_knots_l, arg, h1, h2, h3, h4);
                const double* cc = &spline.coefficients[l - k1];
                out[i] = (((0.0 + cc[0] * h1) + cc[1] * h2) + cc[2] * h3) + cc[3] * h4;
                continue;
            }
        }
        splines(arg, l, h);
        double sp = 0.0;
        std::size_t ll = l - k1;
        for (std::size_t j = 1; j <= k1; ++j) sp += spline.coefficients[++ll - 1] * h[j];
        out[i] = sp;
    }
    return out;
}

}  // namespace kovra::numerics
