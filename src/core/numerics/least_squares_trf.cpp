#include "core/numerics/least_squares_trf.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kovra::numerics {

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double EPS = std::numeric_limits<double>::epsilon();
constexpr double INF = std::numeric_limits<double>::infinity();

bool all_finite(const VectorXd& v) { return v.allFinite(); }

class Problem {
public:
    Problem(const ResidualFunction& residuals, const JacobianFunction& jacobian, std::size_t m,
            const VectorXd& lower, const VectorXd& upper)
        : residuals_(residuals), jacobian_(jacobian), m_(static_cast<Index>(m)), lower_(lower),
          upper_(upper) {}

    VectorXd residuals(const VectorXd& x) {
        VectorXd r(m_);
        residuals_(x.data(), r.data());
        ++evaluations;
        return r;
    }

    // Forward differences with the step sqrt(eps)·max(1, |x|), reversed where x + h leaves the box.
    MatrixXd jacobian(const VectorXd& x, const VectorXd& r) {
        const Index n = x.size();
        MatrixXd J(m_, n);
        if (jacobian_) {
            jacobian_(x.data(), r.data(), J.data());
            return J;
        }
        VectorXd xh = x;
        VectorXd rh(m_);
        for (Index j = 0; j < n; ++j) {
            const double sign = x[j] >= 0.0 ? 1.0 : -1.0;
            double h = std::sqrt(EPS) * sign * std::max(1.0, std::abs(x[j]));
            if (x[j] + h > upper_[j] || x[j] + h < lower_[j]) h = -h;
            xh[j] = x[j] + h;
            h = xh[j] - x[j];  // the step actually representable
            residuals_(xh.data(), rh.data());
            J.col(j) = (rh - r) / h;
            xh[j] = x[j];
        }
        return J;
    }

    int evaluations = 0;

private:
    const ResidualFunction& residuals_;
    const JacobianFunction& jacobian_;
    Index m_;
    const VectorXd& lower_;
    const VectorXd& upper_;
};

// Coleman–Li scaling: v is the distance to the bound the negative gradient points at (1 where
// that bound is infinite); dv its derivative with respect to x.
void scaling_vector(const VectorXd& x, const VectorXd& g, const VectorXd& lower,
                    const VectorXd& upper, VectorXd& v, VectorXd& dv) {
    const Index n = x.size();
    v.setOnes(n);
    dv.setZero(n);
    for (Index i = 0; i < n; ++i) {
        if (g[i] < 0.0 && std::isfinite(upper[i])) {
            v[i] = upper[i] - x[i];
            dv[i] = -1.0;
        } else if (g[i] > 0.0 && std::isfinite(lower[i])) {
            v[i] = x[i] - lower[i];
            dv[i] = 1.0;
        }
    }
}

// Largest t ≥ 0 with x + t·p inside the box; hits marks the components that reach it.
double step_to_bound(const VectorXd& x, const VectorXd& p, const VectorXd& lower,
                     const VectorXd& upper, std::vector<bool>* hits = nullptr) {
    double t = INF;
    const Index n = x.size();
    std::vector<double> ti(static_cast<std::size_t>(n), INF);
    for (Index i = 0; i < n; ++i) {
        if (p[i] > 0.0) ti[i] = (upper[i] - x[i]) / p[i];
        else if (p[i] < 0.0) ti[i] = (lower[i] - x[i]) / p[i];
        t = std::min(t, ti[i]);
    }
    t = std::max(t, 0.0);
    if (hits) {
        hits->assign(static_cast<std::size_t>(n), false);
        for (Index i = 0; i < n; ++i) (*hits)[i] = std::isfinite(ti[i]) && ti[i] <= t;
    }
    return t;
}

// Moves points on or beyond a bound just inside it.
void keep_strictly_inside(VectorXd& x, const VectorXd& lower, const VectorXd& upper) {
    for (Index i = 0; i < x.size(); ++i) {
        if (x[i] <= lower[i]) x[i] = std::nextafter(lower[i], INF);
        if (x[i] >= upper[i]) x[i] = std::nextafter(upper[i], -INF);
        if (x[i] < lower[i] || x[i] > upper[i]) x[i] = 0.5 * (lower[i] + upper[i]);
    }
}

// Minimiser of a τ² + b τ + c over [lo, hi] (the ends and the interior extremum compared).
std::pair<double, double> minimize_1d(double a, double b, double c, double lo, double hi) {
    auto q = [&](double t) { return (a * t + b) * t + c; };
    double best_t = lo, best_q = q(lo);
    const double q_hi = q(hi);
    if (q_hi < best_q) {
        best_t = hi;
        best_q = q_hi;
    }
    if (a != 0.0) {
        const double extremum = -0.5 * b / a;
        if (lo < extremum && extremum < hi) {
            const double q_ext = q(extremum);
            if (q_ext < best_q) {
                best_t = extremum;
                best_q = q_ext;
            }
        }
    }
    return {best_t, best_q};
}

// The quadratic model in scaled variables: q(p) = g·p + ½‖R p‖², R the triangular factor of the
// augmented Jacobian [J·D; diag(√c)].
struct Model {
    const MatrixXd& R;
    const VectorXd& g;
    double value(const VectorXd& p) const {
        return g.dot(p) + 0.5 * (R.triangularView<Eigen::Upper>() * p).squaredNorm();
    }
    // Minimiser of q(b + τ s) for τ in [lo, hi], with the model value there.
    std::pair<double, double> best_along(const VectorXd& b, const VectorXd& s, double lo,
                                         double hi) const {
        const VectorXd Rs = R.triangularView<Eigen::Upper>() * s;
        const VectorXd Rb = R.triangularView<Eigen::Upper>() * b;
        const double a = 0.5 * Rs.squaredNorm();
        const double slope = g.dot(s) + Rb.dot(Rs);
        const double c = g.dot(b) + 0.5 * Rb.squaredNorm();
        return minimize_1d(a, slope, c, lo, hi);
    }
};

// Positive τ with ‖b + τ s‖ = Δ (b inside the region).
double to_trust_boundary(const VectorXd& b, const VectorXd& s, double delta) {
    const double a = s.squaredNorm();
    if (a == 0.0) return INF;
    const double bs = b.dot(s);
    const double c = b.squaredNorm() - delta * delta;
    const double disc = std::max(bs * bs - a * c, 0.0);
    return (-bs + std::sqrt(disc)) / a;
}

// Trust-region subproblem min ‖A p + f‖² subject to ‖p‖ ≤ Δ, from the SVD A = U S Vᵀ
// (uf = Uᵀ f); the Levenberg parameter α is found by Newton's method on the secular
// equation 1/‖p(α)‖ (Moré, "The Levenberg–Marquardt algorithm", 1978), with warm start.
// m is the number of residuals: fewer residuals than parameters is never full rank.
VectorXd trust_region_step(const VectorXd& uf, const VectorXd& s, const MatrixXd& V, double delta,
                           double& alpha, Index m) {
    const Index n = s.size();
    const bool full_rank =
        n > 0 && m >= n && s[n - 1] > EPS * static_cast<double>(m) * s[0];
    if (full_rank) {
        VectorXd p = -V * uf.cwiseQuotient(s);
        if (p.norm() <= delta) {
            alpha = 0.0;
            return p;
        }
    }
    const VectorXd suf = s.cwiseProduct(uf);
    const Eigen::ArrayXd s2 = s.array().square();
    auto phi = [&](double a, double& dphi) {
        const Eigen::ArrayXd denom = s2 + a;
        const double pn = (suf.array() / denom).matrix().norm();
        dphi = -(suf.array().square() / denom.cube()).sum() / pn;
        return pn - delta;
    };
    double hi = suf.norm() / delta;
    double lo = 0.0;
    if (full_rank) {
        double d0 = 0.0;
        const double f0 = phi(0.0, d0);
        lo = -f0 / d0;
    }
    auto restart = [&] { return std::max(1e-3 * hi, std::sqrt(lo * hi)); };
    if (!full_rank && alpha == 0.0) alpha = restart();
    for (int it = 0; it < 10; ++it) {
        if (alpha < lo || alpha > hi) alpha = restart();
        double dphi = 0.0;
        const double f = phi(alpha, dphi);
        if (f < 0.0) hi = alpha;
        const double newton = f / dphi;
        lo = std::max(lo, alpha - newton);
        alpha -= (f + delta) * newton / delta;
        if (std::abs(f) < 0.01 * delta) break;
    }
    VectorXd p = -V * (suf.array() / (s2 + alpha)).matrix();
    const double pn = p.norm();
    if (pn > 0.0) p *= delta / pn;
    return p;
}

}  // namespace

TrfResult least_squares_trf(const ResidualFunction& residual_fn, std::size_t m, const Array& p0,
                            const Array& lower_in, const Array& upper_in,
                            const TrfOptions& options, const JacobianFunction& jacobian_fn) {
    TrfResult result;
    result.params = p0;
    const Index n = static_cast<Index>(p0.size());
    if (n == 0 || lower_in.size() != p0.size() || upper_in.size() != p0.size() || m == 0) return result;
    const VectorXd lower = Eigen::Map<const VectorXd>(lower_in.data(), n);
    const VectorXd upper = Eigen::Map<const VectorXd>(upper_in.data(), n);
    VectorXd x = Eigen::Map<const VectorXd>(p0.data(), n);
    for (Index i = 0; i < n; ++i) {
        if (!(lower[i] < upper[i]) || !(x[i] >= lower[i] && x[i] <= upper[i])) return result;
    }
    // A start on a bound is admissible: it is moved inside by 1e-10 relative.
    for (Index i = 0; i < n; ++i) {
        const double lo_step = 1e-10 * std::max(1.0, std::abs(lower[i]));
        const double hi_step = 1e-10 * std::max(1.0, std::abs(upper[i]));
        if (std::isfinite(lower[i]) && x[i] - lower[i] <= lo_step) x[i] = lower[i] + lo_step;
        else if (std::isfinite(upper[i]) && upper[i] - x[i] <= hi_step) x[i] = upper[i] - hi_step;
        if (!(x[i] > lower[i] && x[i] < upper[i])) x[i] = 0.5 * (lower[i] + upper[i]);
    }

    Problem problem(residual_fn, jacobian_fn, m, lower, upper);
    const Index mi = static_cast<Index>(m);
    VectorXd f = problem.residuals(x);
    if (!all_finite(f)) {
        result.evaluations = problem.evaluations;
        return result;
    }
    double cost = 0.5 * f.squaredNorm();
    MatrixXd J = problem.jacobian(x, f);
    VectorXd g = J.transpose() * f;

    VectorXd v, dv;
    scaling_vector(x, g, lower, upper, v, dv);
    double delta = x.cwiseQuotient(v.cwiseSqrt()).norm();
    if (!(delta > 0.0) || !std::isfinite(delta)) delta = 1.0;
    double alpha = 0.0;
    int status = -2;  // still running

    MatrixXd augmented(mi + n, n);
    VectorXd f_augmented = VectorXd::Zero(mi + n);
    Eigen::HouseholderQR<MatrixXd> qr(mi + n, n);
    Eigen::BDCSVD<MatrixXd> svd(n, n, Eigen::ComputeFullU | Eigen::ComputeFullV);
    MatrixXd R(n, n);
    VectorXd qtf_full(mi + n);
    std::vector<bool> hits;
    while (true) {
        scaling_vector(x, g, lower, upper, v, dv);
        const double g_norm = g.cwiseProduct(v).lpNorm<Eigen::Infinity>();
        if (g_norm < options.gtol) status = 1;
        if (status != -2 || problem.evaluations >= options.max_evaluations) break;

        const VectorXd d = v.cwiseSqrt();
        const VectorXd c = g.cwiseProduct(dv);  // ≥ 0 by construction
        const VectorXd g_h = d.cwiseProduct(g);
        augmented.topRows(mi).noalias() = J * d.asDiagonal();
        augmented.bottomRows(n).setZero();
        augmented.bottomRows(n).diagonal() = c.cwiseSqrt();
        f_augmented.head(mi) = f;

        // QR first, then the SVD of the small triangular factor: the same singular values,
        // V and Uᵀf as the SVD of the tall augmented matrix.
        qr.compute(augmented);
        R = qr.matrixQR().topRows(n).triangularView<Eigen::Upper>();
        qtf_full = f_augmented;
        qtf_full.applyOnTheLeft(qr.householderQ().adjoint());
        svd.compute(R);
        const VectorXd& s = svd.singularValues();
        const MatrixXd& V = svd.matrixV();
        const VectorXd uf = svd.matrixU().transpose() * qtf_full.head(n);
        const Model model{R, g_h};

        const double theta = std::max(0.995, 1.0 - g_norm);
        double actual_reduction = -1.0;
        VectorXd x_new, f_new;
        double cost_new = cost;
        double step_norm = 0.0;
        while (actual_reduction <= 0.0 && problem.evaluations < options.max_evaluations) {
            const VectorXd p_h = trust_region_step(uf, s, V, delta, alpha, mi);
            const VectorXd p = d.cwiseProduct(p_h);

            VectorXd step_h = p_h;
            const double p_stride = step_to_bound(x, p, lower, upper, &hits);
            double predicted_reduction = 0.0;
            if (p_stride < 1.0) {
                // Candidates: the step cut short of the bound, the reflected step, and the
                // scaled negative gradient; the one with the lowest model value wins.
                const VectorXd boundary_h = p_stride * p_h;
                VectorXd r_h = p_h;
                for (Index i = 0; i < n; ++i)
                    if (hits[i]) r_h[i] = -r_h[i];
                const VectorXd on_bound = x + d.cwiseProduct(boundary_h);
                const double to_box = step_to_bound(on_bound, d.cwiseProduct(r_h), lower, upper);
                const double to_region = to_trust_boundary(boundary_h, r_h, delta);
                // Along the reflection: up to θ of the way to the next bound, or to the trust
                // region's edge when that comes first.
                const double r_stride = std::min(to_box, to_region);
                const double r_lo = 0.0;
                double r_hi = -1.0;
                if (r_stride > 0.0) r_hi = r_stride == to_box ? theta * to_box : to_region;
                VectorXd r_step;
                double r_value = INF;
                if (r_lo <= r_hi && std::isfinite(r_hi)) {
                    const auto [tau, q] = model.best_along(boundary_h, r_h, r_lo, r_hi);
                    r_step = boundary_h + tau * r_h;
                    r_value = q;
                }

                const VectorXd cut_h = theta * boundary_h;
                const double p_value = model.value(cut_h);

                const VectorXd ag_h = -g_h;
                const double ag_norm = ag_h.norm();
                VectorXd ag_step = VectorXd::Zero(n);
                double ag_value = 0.0;
                if (ag_norm > 0.0) {
                    const double ag_to_region = delta / ag_norm;
                    const double ag_to_box = step_to_bound(x, d.cwiseProduct(ag_h), lower, upper);
                    const double ag_stride =
                        ag_to_box < ag_to_region ? theta * ag_to_box : ag_to_region;
                    const auto [tau, q] =
                        model.best_along(VectorXd::Zero(n), ag_h, 0.0, ag_stride);
                    ag_step = tau * ag_h;
                    ag_value = q;
                }
                if (p_value < r_value && p_value < ag_value) {
                    step_h = cut_h;
                    predicted_reduction = -p_value;
                } else if (r_value < p_value && r_value < ag_value) {
                    step_h = r_step;
                    predicted_reduction = -r_value;
                } else {
                    step_h = ag_step;
                    predicted_reduction = -ag_value;
                }
            } else {
                predicted_reduction = -model.value(step_h);
            }
            const VectorXd step = d.cwiseProduct(step_h);
            x_new = x + step;
            keep_strictly_inside(x_new, lower, upper);
            f_new = problem.residuals(x_new);
            const double step_h_norm = step_h.norm();
            if (!all_finite(f_new)) {
                delta = 0.25 * step_h_norm;
                continue;
            }
            cost_new = 0.5 * f_new.squaredNorm();
            actual_reduction = cost - cost_new;

            double ratio = 0.0;
            if (predicted_reduction > 0.0) ratio = actual_reduction / predicted_reduction;
            else if (predicted_reduction == 0.0 && actual_reduction == 0.0) ratio = 1.0;
            double delta_new = delta;
            if (ratio < 0.25) delta_new = 0.25 * step_h_norm;
            else if (ratio > 0.75 && step_h_norm > 0.95 * delta) delta_new = 2.0 * delta;

            step_norm = step.norm();
            const bool ftol_met = actual_reduction < options.ftol * cost && ratio > 0.25;
            const bool xtol_met = step_norm < options.xtol * (options.xtol + x.norm());
            if (ftol_met && xtol_met) status = 4;
            else if (ftol_met) status = 2;
            else if (xtol_met) status = 3;
            if (status != -2) break;
            if (delta_new > 0.0) alpha *= delta / delta_new;
            delta = delta_new;
        }
        if (actual_reduction > 0.0) {
            x = x_new;
            f = f_new;
            cost = cost_new;
            J = problem.jacobian(x, f);
            g.noalias() = J.transpose() * f;
        }
    }
    result.params.assign(x.data(), x.data() + n);
    result.status = status == -2 ? 0 : status;
    result.evaluations = problem.evaluations;
    result.cost = cost;
    return result;
}

}  // namespace kovra::numerics
