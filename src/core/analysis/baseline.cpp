#include "core/analysis/baseline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <Eigen/Dense>

#include "core/error.h"
#include "core/numerics/smoothing_spline.h"

namespace kovra::baseline {

namespace {

void require_signal(const Array& x, const Array& y) {
    if (x.size() != y.size()) throw Error("Os vetores x e y devem ter o mesmo tamanho.");
    if (y.empty()) throw Error("Não há pontos para calcular o baseline.");
}

// Linear interpolation through ascending (xp, fp), at least two points, held flat beyond the
// ends. An abscissa that is not a number gives NaN; one among xp spoils only the segments it
// bounds. The segment index stays inside the arrays whatever the comparisons say.
double interp_flat(double xv, const Array& xp, const Array& fp) {
    const std::size_t m = xp.size();
    if (std::isnan(xv)) return std::numeric_limits<double>::quiet_NaN();
    if (xv > xp[m - 1]) return fp[m - 1];
    if (xv < xp[0]) return fp[0];
    if (xv == xp[m - 1]) return fp[m - 1];
    const auto above = static_cast<std::size_t>(std::upper_bound(xp.begin(), xp.end(), xv) - xp.begin());
    const std::size_t j = std::clamp<std::size_t>(above, 1, m - 1) - 1;
    const double slope = (fp[j + 1] - fp[j]) / (xp[j + 1] - xp[j]);
    return slope * (xv - xp[j]) + fp[j];
}

}  // namespace

Array linear(const Array& x, const Array& y) {
    require_signal(x, y);
    const Array xp{x.front(), x.back()}, fp{y.front(), y.back()};
    Array base(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) base[i] = interp_flat(x[i], xp, fp);
    return base;
}

Array polyfit(const Array& x, const Array& y, int degree) {
    const auto m = static_cast<Eigen::Index>(x.size());
    const int cols = degree + 1;
    Eigen::MatrixXd a(m, cols);
    for (Eigen::Index i = 0; i < m; ++i) {
        double p = 1.0;
        for (int j = cols - 1; j >= 0; --j) {
            a(i, j) = p;
            p *= x[static_cast<std::size_t>(i)];
        }
    }
    Eigen::VectorXd scale = a.colwise().norm().transpose();
    for (int j = 0; j < cols; ++j) {
        if (scale(j) == 0.0) scale(j) = 1.0;  // an all-zero column stays zero
        a.col(j) /= scale(j);
    }
    Eigen::VectorXd rhs(m);
    for (Eigen::Index i = 0; i < m; ++i) rhs(i) = y[static_cast<std::size_t>(i)];
    Eigen::JacobiSVD<Eigen::MatrixXd> svd(a, Eigen::ComputeThinU | Eigen::ComputeThinV);
    svd.setThreshold(static_cast<double>(m) * std::numeric_limits<double>::epsilon());
    const Eigen::VectorXd c = svd.solve(rhs);
    Array coef(static_cast<std::size_t>(cols));
    for (int j = 0; j < cols; ++j) coef[static_cast<std::size_t>(j)] = c(j) / scale(j);
    return coef;
}

double polyval(const Array& coefficients, double x) {
    double v = 0.0;
    for (const double c : coefficients) v = v * x + c;
    return v;
}

Array cubic_edges(const Array& x, const Array& y) {
    require_signal(x, y);
    const std::size_t n = x.size();
    const std::size_t k = std::max<std::size_t>(5, n / 10);
    const std::size_t head = std::min(k, n);
    Array ex, ey;
    ex.reserve(2 * head);
    ey.reserve(2 * head);
    for (std::size_t i = 0; i < head; ++i) {
        ex.push_back(x[i]);
        ey.push_back(y[i]);
    }
    for (std::size_t i = n - head; i < n; ++i) {
        ex.push_back(x[i]);
        ey.push_back(y[i]);
    }
    const Array coef = polyfit(ex, ey, 3);
    Array base(n);
    for (std::size_t i = 0; i < n; ++i) base[i] = polyval(coef, x[i]);
    return base;
}

namespace {

// Solves a banded system by Gaussian elimination with partial pivoting (the band grows by
// the lower width for the row exchanges). Rows are stored as dense windows around the
// diagonal: band[i][j - i + kl] for |j - i| within the widths.
class BandSolver {
public:
    BandSolver(std::size_t n, std::size_t kl, std::size_t ku)
        : n_(n), kl_(kl), width_(2 * kl + ku + 1), data_(n * width_, 0.0) {}
    double& at(std::size_t i, std::size_t j) { return data_[i * width_ + (j + kl_ - i)]; }

    // Returns false for an exactly singular matrix.
    bool solve(Array& b) {
        const std::size_t ku_total = width_ - kl_ - 1;  // upper width after fill
        for (std::size_t k = 0; k < n_; ++k) {
            const std::size_t last = std::min(n_ - 1, k + kl_);
            std::size_t piv = k;
            double best = std::abs(at(k, k));
            for (std::size_t i = k + 1; i <= last; ++i)
                if (std::abs(at(i, k)) > best) {
                    best = std::abs(at(i, k));
                    piv = i;
                }
            if (best == 0.0 || std::isnan(best)) return false;
            const std::size_t jlast = std::min(n_ - 1, k + ku_total);
            if (piv != k) {
                for (std::size_t j = k; j <= jlast; ++j) std::swap(at(k, j), at(piv, j));
                std::swap(b[k], b[piv]);
            }
            const double d = at(k, k);
            for (std::size_t i = k + 1; i <= last; ++i) {
                const double f = at(i, k) / d;
                if (f == 0.0) continue;
                at(i, k) = 0.0;
                for (std::size_t j = k + 1; j <= jlast; ++j) at(i, j) -= f * at(k, j);
                b[i] -= f * b[k];
            }
        }
        for (std::size_t kk = n_; kk-- > 0;) {
            const std::size_t jlast = std::min(n_ - 1, kk + ku_total);
            double s = b[kk];
            for (std::size_t j = kk + 1; j <= jlast; ++j) s -= at(kk, j) * b[j];
            b[kk] = s / at(kk, kk);
        }
        return true;
    }

private:
    std::size_t n_, kl_, width_;
    std::vector<double> data_;
};

// One ALS system (W + λDᵀD) z = W y solved by LDLᵀ. The factorisation and the forward
// substitution share one pass, the back substitution and the new weights another. The
// recurrences use f·d(i-2) = c and e·d(i-1) = num, so each row costs a single division.
// Returns false, leaving z unusable, when a pivot is not positive (the matrix is not
// positive definite).
class AlsSolver {
public:
    AlsSolver(std::size_t n, double lam) : n_(n), a_(n), b_(n, 0.0), c_(n, 0.0), inv_d_(n), e_(n + 1, 0.0), f_(n + 2, 0.0) {
        // λ·DᵀD for the second-difference matrix D: diagonal (1, 5, 6, ..., 6, 5, 1),
        // first off-diagonal (−2, −4, ..., −4, −2), second off-diagonal 1. Row i keeps the
        // entries left of the diagonal: b_[i] = (i, i−1), c_[i] = (i, i−2).
        for (std::size_t i = 0; i < n; ++i) a_[i] = 6.0;
        a_[0] = a_[n - 1] = 1.0;
        if (n >= 4) a_[1] = a_[n - 2] = 5.0;
        else a_[1] = 4.0;  // n = 3: a single row of D
        for (std::size_t i = 1; i < n; ++i) b_[i] = -4.0;
        b_[1] = b_[n - 1] = -2.0;
        for (std::size_t i = 2; i < n; ++i) c_[i] = 1.0;
        for (std::size_t i = 0; i < n; ++i) {
            a_[i] *= lam;
            b_[i] *= lam;
            c_[i] *= lam;
        }
    }

    double diagonal(std::size_t i) const { return a_[i]; }
    double lower1(std::size_t i) const { return b_[i]; }
    double lower2(std::size_t i) const { return c_[i]; }

    // z := L⁻¹ W y while factorising.
    bool factor_forward(const Array& w, const Array& y, Array& z) {
        double inv1 = 0.0, inv2 = 0.0, e1 = 0.0, z1 = 0.0, z2 = 0.0;
        constexpr double inf = std::numeric_limits<double>::infinity();
        for (std::size_t i = 0; i < n_; ++i) {
            const double ci = c_[i];
            const double fi = ci * inv2;
            const double num = b_[i] - ci * e1;
            const double ei = num * inv1;
            const double di = (w[i] + a_[i]) - ci * fi - ei * num;
            if (!(di > 0.0 && di < inf)) return false;
            const double inv = 1.0 / di;
            inv_d_[i] = inv;
            e_[i] = ei;
            f_[i] = fi;
            const double zi = w[i] * y[i] - ei * z1 - fi * z2;
            z[i] = zi;
            z2 = z1;
            z1 = zi;
            inv2 = inv1;
            inv1 = inv;
            e1 = ei;
        }
        return true;
    }

    // z := D⁻¹L⁻ᵀ z, and the weights for the next pass from the new baseline.
    void backward_reweight(const Array& y, double p, Array& z, Array& w) const {
        double x1 = 0.0, x2 = 0.0;  // x(i+1), x(i+2)
        const double q = 1.0 - p;
        for (std::size_t i = n_; i-- > 0;) {
            const double xi = z[i] * inv_d_[i] - e_[i + 1] * x1 - f_[i + 2] * x2;
            z[i] = xi;
            w[i] = y[i] > xi ? p : q;
            x2 = x1;
            x1 = xi;
        }
    }

private:
    std::size_t n_;
    Array a_, b_, c_;       // λ·DᵀD by rows
    Array inv_d_, e_, f_;   // 1/d, and L's first and second sub-diagonals (zero-padded)
};

}  // namespace

Array als(const Array& y, double lam, double p, int niter) {
    const std::size_t n = y.size();
    if (n < 3) throw Error("O baseline ALS requer ao menos 3 pontos.");
    if (niter < 1) throw Error("O baseline ALS requer ao menos 1 iteração.");
    AlsSolver system(n, lam);
    Array w(n, 1.0), z(n);
    for (int it = 0; it < niter; ++it) {
        if (system.factor_forward(w, y, z)) {
            system.backward_reweight(y, p, z, w);
            continue;
        }
        // Not positive definite (λ < 0, or vanishing weights): LU with partial pivoting.
        BandSolver solver(n, 2, 2);
        for (std::size_t i = 0; i < n; ++i) {
            solver.at(i, i) = w[i] + system.diagonal(i);
            if (i >= 1) solver.at(i, i - 1) = solver.at(i - 1, i) = system.lower1(i);
            if (i >= 2) solver.at(i, i - 2) = solver.at(i - 2, i) = system.lower2(i);
        }
        for (std::size_t i = 0; i < n; ++i) z[i] = w[i] * y[i];
        if (!solver.solve(z)) throw Error("Falha no baseline ALS: o sistema linear é singular.");
        for (std::size_t i = 0; i < n; ++i) w[i] = y[i] > z[i] ? p : 1.0 - p;
    }
    return z;
}

Array running_minimum(const Array& y, std::size_t window) {
    const std::size_t n = y.size();
    Array out(n);
    if (n == 0) return out;
    const std::ptrdiff_t w = static_cast<std::ptrdiff_t>(std::max<std::size_t>(window, 1));
    const std::ptrdiff_t left = w / 2;
    const std::ptrdiff_t sn = static_cast<std::ptrdiff_t>(n);
    auto value = [&](std::ptrdiff_t i) { return y[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(i, 0, sn - 1))]; };
    // Monotonic queue over the extended positions i - left ... i - left + w - 1, kept in a
    // vector with the values beside the positions: every position enters once, so head and
    // tail only move forward.
    struct Entry {
        std::ptrdiff_t position;
        double value;
    };
    std::vector<Entry> queue(static_cast<std::size_t>(sn + w) + 1);
    std::size_t head = 0, tail = 0;  // live entries are queue[head, tail)
    std::ptrdiff_t next = -left;
    for (std::ptrdiff_t i = 0; i < sn; ++i) {
        const std::ptrdiff_t lo = i - left, hi = i - left + w - 1;
        for (; next <= hi; ++next) {
            const double v = value(next);
            while (tail > head && !(queue[tail - 1].value < v)) --tail;
            queue[tail++] = {next, v};
        }
        while (queue[head].position < lo) ++head;
        out[static_cast<std::size_t>(i)] = queue[head].value;
    }
    return out;
}

Array local_minimum(const Array& x, const Array& y) {
    require_signal(x, y);
    const std::size_t n = y.size();
    const std::size_t w = std::max<std::size_t>(5, n / 20);
    const Array envelope = running_minimum(y, w);
    const auto spline = numerics::fit_smoothing_spline(x, envelope, static_cast<double>(n), 3);
    if (!spline) return envelope;
    return numerics::evaluate(*spline, x);
}

Array manual(const Array& x, std::vector<std::pair<double, double>> points) {
    if (points.size() < 2) throw Error("São necessários ao menos 2 pontos para o baseline manual.");
    // Positions that are not numbers sort last, so that the order stays a strict weak one.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (!std::isnan(a.first) && std::isnan(b.first));
    });
    Array xp, fp;
    for (const auto& [px, py] : points) {
        xp.push_back(px);
        fp.push_back(py);
    }
    Array base(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) base[i] = interp_flat(x[i], xp, fp);
    return base;
}

}  // namespace kovra::baseline
