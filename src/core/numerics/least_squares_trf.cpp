#include "core/numerics/least_squares_trf.h"

#include "core/numerics/normal_products.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace kovra::numerics {

namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

constexpr double EPS = std::numeric_limits<double>::epsilon();
constexpr double INF = std::numeric_limits<double>::infinity();

// Residuals and the normal equations of the linearised problem (JᵀJ and Jᵀr), into buffers
// allocated once.
class Problem {
public:
    Problem(const ResidualFunction& residuals, const JacobianFunction& jacobian,
            const NormalEquationsFunction& normal_equations, Index m, const VectorXd& lower,
            const VectorXd& upper)
        : residuals_(residuals), jacobian_(jacobian), normal_equations_(normal_equations), m_(m),
          lower_(lower), upper_(upper) {}

    void residuals(const VectorXd& x, VectorXd& r) {
        residuals_(x.data(), r.data());
        ++evaluations;
    }

    // JᵀJ (full, symmetric) and Jᵀr at x, the residuals r already evaluated there.
    void normal_equations(const VectorXd& x, const VectorXd& r, MatrixXd& jtj, VectorXd& jtr) {
        const Index n = x.size();
        if (normal_equations_) return normal_equations_(x.data(), r.data(), jtj.data(), jtr.data());
        J_.resize(m_, n);
        if (jacobian_) jacobian_(x.data(), r.data(), J_.data());
        else difference_jacobian(x, r);
        gram_matrix(J_.data(), m_, n, jtj.data());
        if (n >= 2) transposed_product(J_.data(), m_, n, r.data(), jtr.data());
        else jtr.noalias() = J_.transpose() * r;  // a dot product in Eigen
    }

    int evaluations = 0;

private:
    // Forward differences (see difference_point).
    void difference_jacobian(const VectorXd& x, const VectorXd& r) {
        const Index n = x.size();
        xh_ = x;
        rh_.resize(m_);
        for (Index j = 0; j < n; ++j) {
            xh_[j] = difference_point(x[j], lower_[j], upper_[j]);
            const double h = xh_[j] - x[j];  // the step actually representable
            residuals_(xh_.data(), rh_.data());
            J_.col(j) = (rh_ - r) / h;
            xh_[j] = x[j];
        }
    }

    const ResidualFunction& residuals_;
    const JacobianFunction& jacobian_;
    const NormalEquationsFunction& normal_equations_;
    Index m_;
    const VectorXd& lower_;
    const VectorXd& upper_;
    MatrixXd J_;
    VectorXd xh_, rh_;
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
                     const VectorXd& upper, std::vector<char>* hits = nullptr) {
    const Index n = x.size();
    double t = INF;
    for (Index i = 0; i < n; ++i) {
        double ti = INF;
        if (p[i] > 0.0) ti = (upper[i] - x[i]) / p[i];
        else if (p[i] < 0.0) ti = (lower[i] - x[i]) / p[i];
        t = std::min(t, ti);
    }
    t = std::max(t, 0.0);
    if (hits) {
        hits->assign(static_cast<std::size_t>(n), 0);
        for (Index i = 0; i < n; ++i) {
            double ti = INF;
            if (p[i] > 0.0) ti = (upper[i] - x[i]) / p[i];
            else if (p[i] < 0.0) ti = (lower[i] - x[i]) / p[i];
            (*hits)[static_cast<std::size_t>(i)] = std::isfinite(ti) && ti <= t;
        }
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

// The quadratic model in scaled variables: q(p) = g·p + ½ pᵀ B p, B = D JᵀJ D + diag(c).
struct Model {
    const MatrixXd& B;
    const VectorXd& g;
    double value(const VectorXd& p) const {
        return g.dot(p) + 0.5 * p.dot(B.selfadjointView<Eigen::Lower>() * p);
    }
    // Minimiser of q(b + τ s) for τ in [lo, hi], with the model value there.
    std::pair<double, double> best_along(const VectorXd& b, const VectorXd& s, double lo,
                                         double hi) const {
        const VectorXd Bs = B.selfadjointView<Eigen::Lower>() * s;
        const double a = 0.5 * s.dot(Bs);
        const double slope = g.dot(s) + b.dot(Bs);
        const double c = g.dot(b) + 0.5 * b.dot(B.selfadjointView<Eigen::Lower>() * b);
        return minimize_1d(a, slope, c, lo, hi);
    }
};

// Positive τ with ‖b + τ s‖ = Δ (b inside the region), in the cancellation-free form.
double to_trust_boundary(const VectorXd& b, const VectorXd& s, double delta) {
    const double a = s.squaredNorm();
    if (a == 0.0) return INF;
    const double bs = b.dot(s);
    const double c = std::min(b.squaredNorm() - delta * delta, 0.0);
    const double disc = std::sqrt(std::max(bs * bs - a * c, 0.0));
    const double q = -(bs + std::copysign(disc, bs));
    if (q == 0.0) return 0.0;
    return std::max(q / a, c / q);
}

// Trust-region subproblem min g·p + ½ pᵀBp subject to ‖p‖ ≤ Δ. The Levenberg parameter α of
// p(α) = −(B + αI)⁻¹ g is found by Newton's method on the secular equation ‖p(α)‖ = Δ (Moré,
// "The Levenberg–Marquardt algorithm", 1978), warm-started. Where B has a Cholesky factor with
// a well-scaled diagonal, each trial α is one factorisation of B + αI, with
// d‖p‖/dα = −‖L⁻¹p‖²/‖p‖; otherwise B is split into eigenpairs once and ‖p(α)‖ is summed
// over them, the negligible eigenvalues counted as zero. m, the number of residuals: fewer
// than the parameters is never full rank.
class TrustRegionSolver {
public:
    explicit TrustRegionSolver(Index n)
        : shifted_(n, n), llt_(n), eigen_(n), p_(n), w_(n), gn_(n), lambda_(n), proj_(n) {}

    void prepare(const MatrixXd& B, const VectorXd& g, Index m) {
        B_ = &B;
        g_ = &g;
        const Index n = B.rows();
        full_rank_ = false;
        use_eigen_ = false;
        if (m >= n) {
            llt_.compute(B);
            if (llt_.info() == Eigen::Success) {
                const auto diag = llt_.matrixLLT().diagonal();
                // Pivots above √ε relative: B's condition number is below 1/ε, so the factors
                // of B + αI are accurate for every α ≥ 0.
                full_rank_ = diag.minCoeff() > std::sqrt(EPS) * diag.maxCoeff();
            }
            if (full_rank_) {
                gn_ = -llt_.solve(g);
                w_ = llt_.matrixL().solve(gn_);
                gn_norm_ = gn_.norm();
                gn_w2_ = w_.squaredNorm();
                full_rank_ = std::isfinite(gn_norm_) && std::isfinite(gn_w2_) && gn_norm_ > 0.0;
            }
        }
        if (!full_rank_) {
            use_eigen_ = true;
            eigen_.compute(B);
            lambda_ = eigen_.eigenvalues().cwiseMax(0.0);
            const double top = lambda_.maxCoeff();
            for (Index i = 0; i < n; ++i)
                if (lambda_[i] <= EPS * static_cast<double>(n) * top) lambda_[i] = 0.0;
            proj_.noalias() = eigen_.eigenvectors().transpose() * g;
            // Full rank as singular values go: s_min > ε·m·s_max.
            const double s_min = std::sqrt(lambda_.minCoeff()), s_max = std::sqrt(top);
            full_rank_ = m >= n && s_min > EPS * static_cast<double>(m) * s_max;
            if (full_rank_) {
                gn_ = -eigen_.eigenvectors() * proj_.cwiseQuotient(lambda_);
                gn_norm_ = gn_.norm();
                gn_w2_ = (proj_.array().square() / lambda_.array().cube()).sum();
                full_rank_ = std::isfinite(gn_norm_) && std::isfinite(gn_w2_) && gn_norm_ > 0.0;
            }
        }
    }

    const VectorXd& solve(double delta, double& alpha) {
        if (full_rank_ && gn_norm_ <= delta) {
            alpha = 0.0;
            p_ = gn_;
            return p_;
        }
        const double g_norm = g_->norm();
        double hi = g_norm / delta;
        double lo = 0.0;
        if (full_rank_) lo = (gn_norm_ - delta) * gn_norm_ / gn_w2_;
        auto restart = [&] { return std::max(1e-3 * hi, std::sqrt(lo * hi)); };
        if (!full_rank_ && alpha == 0.0) alpha = restart();
        for (int it = 0; it < 10; ++it) {
            if (alpha < lo || alpha > hi) alpha = restart();
            double pn = 0.0, w2 = 0.0;
            if (!step_norms(alpha, pn, w2)) {
                lo = std::max(lo, alpha);
                alpha = restart();
                if (alpha <= lo) alpha = std::max(2.0 * lo, EPS * g_norm);
                continue;
            }
            const double f = pn - delta;
            const double dphi = -w2 / pn;
            if (f < 0.0) hi = alpha;
            const double newton = f / dphi;
            lo = std::max(lo, alpha - newton);
            alpha -= (f + delta) * newton / delta;
            if (std::abs(f) < 0.01 * delta) break;
        }
        double pn = 0.0, w2 = 0.0;
        bool ok = step_norms(alpha, pn, w2, true);
        for (int k = 0; !ok && k < 60; ++k) {
            alpha = std::max(2.0 * alpha, EPS * std::max(g_norm, 1.0));
            ok = step_norms(alpha, pn, w2, true);
        }
        if (!ok || !(pn > 0.0)) {
            p_ = -*g_;  // steepest descent to the region's edge
            pn = g_norm;
        }
        if (pn > 0.0) p_ *= delta / pn;
        return p_;
    }

private:
    // ‖p(α)‖ and ‖L⁻¹p‖² (Σ proj²/(λ + α)³ with eigenpairs); p(α) itself into p_ when asked
    // (always with the Cholesky factors). False where B + αI has no Cholesky factor.
    bool step_norms(double alpha, double& pn, double& w2, bool want_step = false) {
        if (!(alpha >= 0.0) || !std::isfinite(alpha)) return false;
        if (use_eigen_) {
            const Eigen::ArrayXd denom = lambda_.array() + alpha;
            const Eigen::ArrayXd coef = proj_.array() / denom;
            pn = coef.matrix().norm();
            w2 = (coef.square() / denom).sum();
            if (want_step) p_.noalias() = -eigen_.eigenvectors() * coef.matrix();
            return std::isfinite(pn) && std::isfinite(w2) && (pn == 0.0 || w2 > 0.0);
        }
        shifted_ = *B_;
        shifted_.diagonal().array() += alpha;
        llt_.compute(shifted_);
        if (llt_.info() != Eigen::Success) return false;
        p_ = -llt_.solve(*g_);
        w_ = llt_.matrixL().solve(p_);
        pn = p_.norm();
        w2 = w_.squaredNorm();
        return std::isfinite(pn) && std::isfinite(w2) && (pn == 0.0 || w2 > 0.0);
    }

    const MatrixXd* B_ = nullptr;
    const VectorXd* g_ = nullptr;
    MatrixXd shifted_;
    Eigen::LLT<MatrixXd> llt_;
    Eigen::SelfAdjointEigenSolver<MatrixXd> eigen_;
    VectorXd p_, w_, gn_, lambda_, proj_;
    bool full_rank_ = false, use_eigen_ = false;
    double gn_norm_ = 0.0, gn_w2_ = 0.0;
};

}  // namespace

double difference_point(double x, double lower, double upper) {
    const double sign = x >= 0.0 ? 1.0 : -1.0;
    double h = std::sqrt(EPS) * sign * std::max(1.0, std::abs(x));
    if (x + h > upper || x + h < lower) {
        const double room_up = upper - x, room_down = x - lower;
        if (std::abs(h) <= std::max(room_up, room_down)) h = -h;
        else h = room_up >= room_down ? room_up : -room_down;
    }
    return x + h;
}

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

    const Index mi = static_cast<Index>(m);
    Problem problem(residual_fn, jacobian_fn, options.normal_equations, mi, lower, upper);
    VectorXd f(mi), f_new(mi);
    problem.residuals(x, f);
    if (!f.allFinite()) {
        result.evaluations = problem.evaluations;
        return result;
    }
    double cost = 0.5 * f.squaredNorm();
    MatrixXd jtj(n, n);
    VectorXd g(n);
    problem.normal_equations(x, f, jtj, g);

    VectorXd v, dv;
    scaling_vector(x, g, lower, upper, v, dv);
    double delta = x.cwiseQuotient(v.cwiseSqrt()).norm();
    if (!(delta > 0.0) || !std::isfinite(delta)) delta = 1.0;
    double alpha = 0.0;
    int status = -2;  // still running

    MatrixXd B(n, n);
    VectorXd d(n), c(n), g_h(n), x_new(n);
    VectorXd step_h(n), step(n), r_h(n), boundary_h(n), r_step(n), cut_h(n), ag_h(n), ag_step(n);
    TrustRegionSolver subproblem(n);
    std::vector<char> hits;
    while (true) {
        scaling_vector(x, g, lower, upper, v, dv);
        const double g_norm = g.cwiseProduct(v).lpNorm<Eigen::Infinity>();
        if (g_norm < options.gtol) status = 1;
        if (status != -2 || problem.evaluations >= options.max_evaluations) break;

        d = v.cwiseSqrt();
        c = g.cwiseProduct(dv);  // ≥ 0 by construction
        g_h = d.cwiseProduct(g);
        B = d.asDiagonal() * jtj * d.asDiagonal();
        B.diagonal() += c;
        subproblem.prepare(B, g_h, mi);
        const Model model{B, g_h};

        const double theta = std::max(0.995, 1.0 - g_norm);
        double actual_reduction = -1.0;
        double cost_new = cost;
        while (actual_reduction <= 0.0 && problem.evaluations < options.max_evaluations) {
            const VectorXd& p_h = subproblem.solve(delta, alpha);
            const VectorXd p = d.cwiseProduct(p_h);

            const double p_stride = step_to_bound(x, p, lower, upper, &hits);
            double predicted_reduction = 0.0;
            if (p_stride < 1.0) {
                // Candidates: the step cut short of the bound, the reflected step, and the
                // scaled negative gradient; the one with the lowest model value wins.
                boundary_h = p_stride * p_h;
                r_h = p_h;
                for (Index i = 0; i < n; ++i)
                    if (hits[static_cast<std::size_t>(i)]) r_h[i] = -r_h[i];
                const VectorXd on_bound = x + d.cwiseProduct(boundary_h);
                const double to_box = step_to_bound(on_bound, d.cwiseProduct(r_h), lower, upper);
                const double to_region = to_trust_boundary(boundary_h, r_h, delta);
                // Along the reflection: from a little past the bound (keeping the point
                // strictly inside) up to θ of the way to the next bound, or to the trust
                // region's edge when that comes first.
                const double r_stride = std::min(to_box, to_region);
                double r_lo = 0.0, r_hi = -1.0;
                if (r_stride > 0.0) {
                    r_lo = (1.0 - theta) * p_stride / r_stride;
                    r_hi = r_stride == to_box ? theta * to_box : to_region;
                }
                double r_value = INF;
                if (r_lo <= r_hi && std::isfinite(r_hi)) {
                    const auto [tau, q] = model.best_along(boundary_h, r_h, r_lo, r_hi);
                    r_step = boundary_h + tau * r_h;
                    r_value = q;
                }

                cut_h = theta * boundary_h;
                const double p_value = model.value(cut_h);

                ag_h = -g_h;
                const double ag_norm = ag_h.norm();
                ag_step.setZero();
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
                step_h = p_h;
                predicted_reduction = -model.value(step_h);
            }
            step = d.cwiseProduct(step_h);
            x_new = x + step;
            keep_strictly_inside(x_new, lower, upper);
            problem.residuals(x_new, f_new);
            const double step_h_norm = step_h.norm();
            // A finite sum of squares has finite terms; only an infinite one needs the look.
            const double squares = f_new.squaredNorm();
            if (!std::isfinite(squares) && !f_new.allFinite()) {
                delta = 0.25 * step_h_norm;
                continue;
            }
            cost_new = 0.5 * squares;
            actual_reduction = cost - cost_new;

            double ratio = 0.0;
            if (predicted_reduction > 0.0) ratio = actual_reduction / predicted_reduction;
            else if (predicted_reduction == 0.0 && actual_reduction == 0.0) ratio = 1.0;
            double delta_new = delta;
            if (ratio < 0.25) delta_new = 0.25 * step_h_norm;
            else if (ratio > 0.75 && step_h_norm > 0.95 * delta) delta_new = 2.0 * delta;

            const double step_norm = step.norm();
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
            f.swap(f_new);
            cost = cost_new;
            if (status == -2) problem.normal_equations(x, f, jtj, g);
        }
    }
    result.params.assign(x.data(), x.data() + n);
    result.status = status == -2 ? 0 : status;
    result.evaluations = problem.evaluations;
    result.cost = cost;
    return result;
}

}  // namespace kovra::numerics
