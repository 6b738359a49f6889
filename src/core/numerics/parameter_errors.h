#pragma once
// Standard errors of least-squares parameters from the Jacobian J of the residuals at the
// solution, as the usual fitting front ends report them: covariance (JᵀJ)⁻¹·s² with the residual
// variance s² = SSR/(n − p), and the half-width t·se of the two-sided 95 % interval, t the 0.975
// quantile of Student's t with n − p degrees of freedom.
//
// Singular JᵀJ: J is factored as Q·R and R by its singular values; those at or below
// ε·max(n, p)·s_max count as zero. A parameter with a part (above √ε) in the null space that
// they span is not determined by the data and gets an infinite error; the others get their
// variance from the pseudo-inverse, which for them is the same as in any generalised inverse.
// With n ≤ p every error is infinite.
#include <cstddef>
#include <limits>

#include "core/numerics/least_squares_lm.h"
#include "core/types.h"

namespace kovra::numerics {

struct ParameterErrors {
    Array se;    // one per parameter; +inf where not determined
    Array ci95;  // half-widths of the 95 % intervals (+inf with se)
    long dof = 0;                                        // n − p
    double s2 = std::numeric_limits<double>::quiet_NaN();  // SSR/(n − p); NaN for n ≤ p
    bool empty() const { return se.empty(); }
};

// jac: column-major n × p, the Jacobian of the residuals at the solution (factored in place);
// ssr = Σ r² there. A Jacobian entry or an SSR that is not finite makes every error infinite.
ParameterErrors parameter_errors(Array jac, std::size_t n, std::size_t p, double ssr);

// The Jacobian at p (residuals r there) by forward differences with the step of
// least_squares_lm: √ε·|p_j|, √ε where p_j = 0. Column-major n × p.
Array forward_jacobian(const ResidualFunction& residuals, std::size_t n, const Array& p, const double* r);
// The same with the steps of the bounded fit (difference_point within [lower, upper]).
Array forward_jacobian(const ResidualFunction& residuals, std::size_t n, const Array& p, const double* r,
                       const Array& lower, const Array& upper);

// Errors at the solution p of an unbounded fit: residuals, forward_jacobian, parameter_errors.
ParameterErrors parameter_errors(const ResidualFunction& residuals, std::size_t n, const Array& p);

// Σ r² over n residuals, in index order.
double sum_of_squares(const double* r, std::size_t n);

}  // namespace kovra::numerics
