/*
 * Estimates standard errors and 95 % half-widths of fitted parameters from the diagonal of
 * s²(JᵀJ)⁻¹, with s² = ssr/(n − p). The inverse is taken through the singular values of J, without
 * forming JᵀJ, so that directions the data leave open can be told apart and reported as infinite
 * errors. The overload taking a residual function evaluates the residuals, differences them into a
 * Jacobian and passes both on; a Jacobian from the bounded forward_jacobian can be given to the
 * matrix overload directly.
 */
#include "core/numerics/parameter_errors.h"

#include <Eigen/QR>
#include <Eigen/SVD>
#include <boost/math/distributions/students_t.hpp>
#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "core/numerics/least_squares_trf.h"

namespace kovra::numerics {

namespace {

constexpr double EPS = std::numeric_limits<double>::epsilon();
constexpr double INF = std::numeric_limits<double>::infinity();

// Marks every parameter as undetermined, while dof and s2 still tell the caller why.
ParameterErrors undetermined(std::size_t p, long dof, double s2) {
    ParameterErrors e;
    e.se.assign(p, INF);
    e.ci95.assign(p, INF);
    e.dof = dof;
    e.s2 = s2;
    return e;
}

// The column of parameter j with p_j moved to `moved`: (r(moved) − r)/h.
void difference_column(const ResidualFunction& residuals, std::size_t n, const Array& p, const double* r,
                       std::size_t j, double moved, double h, double* column) {
    // Working on a copy leaves p untouched, so each column differs from the base point in one
    // parameter only. The column first receives the moved residuals, then is turned into quotients
    // in place.
    Array q = p;
    q[j] = moved;
    residuals(q.data(), column);
    for (std::size_t i = 0; i < n; ++i) column[i] = (column[i] - r[i]) / h;
}

}  // namespace

double sum_of_squares(const double* r, std::size_t n) {
    double s = 0.0;
    for (std::size_t i = 0; i < n; ++i) s += r[i] * r[i];
    return s;
}

// jac is taken by value because the factorisation below overwrites it.
ParameterErrors parameter_errors(Array jac, std::size_t n, std::size_t p, double ssr) {
    const long dof = static_cast<long>(n) - static_cast<long>(p);
    if (p == 0) return {};
    // With n = p the fit leaves no residual freedom and s² would divide by zero. Past this point n
    // > p, which the top p rows of J rely on.
    if (dof <= 0) return undetermined(p, dof, std::numeric_limits<double>::quiet_NaN());
    const double s2 = ssr / static_cast<double>(dof);
    if (jac.size() != n * p) throw std::invalid_argument("parameter_errors: Jacobian of the wrong size");
    if (!std::all_of(jac.begin(), jac.end(), [](double v) { return std::isfinite(v); }) || !std::isfinite(s2))
        return undetermined(p, dof, s2);

    // J = Q·R first (R has J's singular values and right singular vectors), then R's SVD.
    Eigen::Map<Eigen::MatrixXd> J(jac.data(), static_cast<Eigen::Index>(n), static_cast<Eigen::Index>(p));
    // The Ref makes the factorisation work inside jac: qr is not read again, but constructing it
    // leaves R in J's upper triangle. Reflector data lie below, hence the triangular view.
    const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(J);
    const Eigen::MatrixXd R = J.topRows(static_cast<Eigen::Index>(p)).triangularView<Eigen::Upper>();
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(R, Eigen::ComputeFullV);
    const Eigen::VectorXd& sv = svd.singularValues();
    const Eigen::MatrixXd& V = svd.matrixV();
    // Eigen sorts singular values in decreasing order, so sv(0) is the largest. A zero Jacobian
    // gives tol = 0, and no value passes the strict comparison below.
    const double tol = EPS * static_cast<double>(std::max(n, p)) * (sv.size() ? sv(0) : 0.0);

    const boost::math::students_t_distribution<double> student(static_cast<double>(dof));
    // 0.975 leaves 2.5 % in each tail; for 10 degrees of freedom the factor is about 2.23.
    const double t975 = boost::math::quantile(student, 0.975);

    ParameterErrors e;
    e.dof = dof;
    e.s2 = s2;
    e.se.resize(p);
    e.ci95.resize(p);
    for (std::size_t i = 0; i < p; ++i) {
        double variance = 0.0, null_part = 0.0;
        for (Eigen::Index k = 0; k < sv.size(); ++k) {
            // The diagonal of (JᵀJ)⁻¹ is Σ v²/σ² over row i of V. That row has unit length, so
            // null_part is the share of parameter i lying in undetermined directions.
            const double v = V(static_cast<Eigen::Index>(i), k);
            if (sv(k) > tol) variance += v * v / (sv(k) * sv(k));
            else null_part += v * v;
        }
        // Two identical columns have the null direction (1, −1)/√2: both parameters get √0.5 ≈
        // 0.71, far above √ε, and become infinite, while an independent third stays finite.
        e.se[i] = std::sqrt(null_part) > std::sqrt(EPS) ? INF : std::sqrt(s2 * variance);
        e.ci95[i] = t975 * e.se[i];
    }
    return e;
}

Array forward_jacobian(const ResidualFunction& residuals, std::size_t n, const Array& p, const double* r) {
    const double step = std::sqrt(EPS);
    Array jac(n * p.size());
    for (std::size_t j = 0; j < p.size(); ++j) {
        // The step is purely relative, about 3e-6 at p = 200, without the floor of 1 in
        // difference_point; zero needs a step of its own.
        double h = step * std::fabs(p[j]);
        if (h == 0.0) h = step;
        difference_column(residuals, n, p, r, j, p[j] + h, h, jac.data() + j * n);
    }
    return jac;
}

Array forward_jacobian(const ResidualFunction& residuals, std::size_t n, const Array& p, const double* r,
                       const Array& lower, const Array& upper) {
    Array jac(n * p.size());
    for (std::size_t j = 0; j < p.size(); ++j) {
        // The step may be negative, as for a parameter on its upper bound, and the quotient keeps
        // its sign. lower < upper is required: equal bounds give a zero step.
        const double moved = difference_point(p[j], lower[j], upper[j]);
        difference_column(residuals, n, p, r, j, moved, moved - p[j], jac.data() + j * n);
    }
    return jac;
}

ParameterErrors parameter_errors(const ResidualFunction& residuals, std::size_t n, const Array& p) {
    // These residuals serve both as the base of the differences and for the sum of squares, so the
    // total is 1 + p evaluations.
    Array r(n);
    residuals(p.data(), r.data());
    return parameter_errors(forward_jacobian(residuals, n, p, r.data()), n, p.size(), sum_of_squares(r.data(), n));
}

}  // namespace kovra::numerics
