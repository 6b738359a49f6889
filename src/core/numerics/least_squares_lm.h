#pragma once
// Unbounded nonlinear least squares by MINPACK's Levenberg–Marquardt (lmdif, forward-difference
// Jacobian), with the settings the usual curve-fitting front end passes to it.
#include <functional>

#include "core/types.h"

namespace kovra::numerics {

// Fills the residual vector (size m) for the parameters p. It must depend on p alone: the
// same p always gives the same residuals, bit for bit.
using ResidualFunction = std::function<void(const double* p, double* residuals)>;

struct LmOptions {
    double ftol = 1.49012e-8;
    double xtol = 1.49012e-8;
    double gtol = 0.0;
    int max_evaluations = 30000;
    double factor = 100.0;
    // The widest vector registers used, in bits: 512, 256 or 0 (the baseline set); the
    // processor may allow fewer. Every choice gives the same bits.
    unsigned vector_bits = 512;
    // When set, the residual function may be called from several threads at once, and the
    // difference columns of each Jacobian go through it: it runs body(lo, hi) over pieces
    // that cover [0, count) and returns when all are done. The result does not change.
    std::function<void(std::size_t count, const std::function<void(std::size_t lo, std::size_t hi)>& body)>
        columns;
    // When set, it serves the evaluations whose norm is taken (the start and every trial step):
    // it fills the residuals as the residual function does for the same p and returns
    // Σ r_i² summed in index order, which spares the norm a pass over them.
    std::function<double(const double* p, double* residuals)> residuals_with_squares;
    // When set, asked at the top of every outer iteration but the first with the evaluations
    // so far and Σ r_i² at the current point; false abandons the run (info −1). The steps
    // before are those of the run without it.
    std::function<bool(int evaluations, double sum_squares)> keep_going;
};

struct LmResult {
    Array params;
    int info = 0;         // MINPACK's info: 1–4 converged; −1 abandoned (keep_going)
    int evaluations = 0;  // every residual evaluation, the Jacobian's included
    bool success() const { return info >= 1 && info <= 4; }
};

// Minimises Σ r_i² over the parameters, starting from p0; m residuals. Every step, test and
// rounding is MINPACK's lmdif (epsfcn = machine epsilon, mode 1), so the result is the one
// MINPACK gives, evaluation count included, except where a norm is taken plainly (below).
LmResult least_squares_lm(const ResidualFunction& residuals, std::size_t m, const Array& p0,
                          const LmOptions& options = {});

// MINPACK's Euclidean norm (scaled sums for tiny and huge components), bit for bit, except
// that a sum of squares of at least 1e-200 that cannot overflow gives its square root even
// when some components are tiny (their squares change it by far less than its rounding).
double minpack_enorm(const double* v, std::size_t n);

}  // namespace kovra::numerics
