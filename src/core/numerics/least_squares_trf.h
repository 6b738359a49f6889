#pragma once
// Bounded nonlinear least squares by the trust-region reflective method (Branch, Coleman & Li,
// SIAM J. Sci. Comput. 21, 1999): Coleman–Li scaling by the distance to the bounds, an exact
// trust-region subproblem, and steps reflected at the bounds.
#include <functional>

#include "core/numerics/least_squares_lm.h"
#include "core/types.h"

namespace kovra::numerics {

// Jacobian of the residuals at p (residuals r already evaluated there), column-major m × n.
using JacobianFunction = std::function<void(const double* p, const double* r, double* jac)>;

// JᵀJ (n × n, both triangles, column-major) and Jᵀr at p, the residuals r evaluated there.
using NormalEquationsFunction = std::function<void(const double* p, const double* r, double* jtj, double* jtr)>;

struct TrfOptions {
    double ftol = 1e-8;   // relative change of the cost
    double xtol = 1e-8;   // relative change of the parameters
    double gtol = 1e-8;   // scaled gradient (infinity norm)
    int max_evaluations = 20000;  // residual evaluations, the difference Jacobian's not counted
    // When set, it takes the place of the Jacobian: the solver needs only these products of it.
    NormalEquationsFunction normal_equations;
};

struct TrfResult {
    Array params;
    // -1 refused (start outside the bounds, empty box, residuals not finite at the start),
    //  0 evaluation budget spent, 1 gradient, 2 cost, 3 step, 4 cost and step tolerance met.
    int status = -1;
    int evaluations = 0;
    double cost = 0.0;  // ½ Σ r² at params
    bool success() const { return status > 0; }
};

// The point at which the forward difference of a parameter at x in [lower, upper] is taken:
// x + h with h = sqrt(ε)·max(1, |x|) (the sign of x), reversed where x + h leaves the box; where
// the box is narrower than the step on both sides, the farther bound instead, so the residuals
// are never asked for outside the box. The difference divides by (that point − x).
double difference_point(double x, double lower, double upper);

// Without a Jacobian function the Jacobian is taken by forward differences (the step turned
// back where it would leave the box).
TrfResult least_squares_trf(const ResidualFunction& residuals, std::size_t m, const Array& p0,
                            const Array& lower, const Array& upper, const TrfOptions& options = {},
                            const JacobianFunction& jacobian = {});

}  // namespace kovra::numerics
