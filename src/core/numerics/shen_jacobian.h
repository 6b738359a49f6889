#pragma once
// The Jacobian columns of the Shen thermal-lens model I = I_p·b², b = 1 − θ/u,
// u = 1 + 2·tc/t (bench_batch: a fit run over 20 offset-model samples of 1000 points spends
// most of its time in these columns; bench_fitting: the multi-start searches).
#include <cstddef>

namespace kovra::shen {

// dI/dI_p, dI/dθ, dI/dtc at one time x; t = 1e-30 where |x| < 1e-30, as in the model. The
// plain form that the array version matches value for value.
void jacobian_point(double x, double I_p, double theta, double tc, double& d_ip, double& d_theta,
                    double& d_tc);

// 1/t for x[0 … m−1], t guarded as above: a fit's times are fixed, so this is taken once.
void inverse_times(const double* x, std::size_t m, double* inv_t);

// The three columns of m values at the times whose inverse_times are inv_t.
void jacobian_columns(const double* inv_t, std::size_t m, double I_p, double theta, double tc, double* d_ip,
                      double* d_theta, double* d_tc);

// JᵀJ (n × n, both triangles, column-major) and Jᵀr of those columns, followed by a column of
// ones when offset (the "+ Offset" model: n = 4, else 3), r being the residuals: bit for bit
// what numerics::gram_matrix and numerics::transposed_product give from the columns, in one
// pass and without forming them. Only for m % 4 < 2: gram_matrix adds the products of its last
// two or three rows in an order its compiler chooses (unlike a single last row's).
constexpr bool normal_equations_apply(std::size_t m) { return m % 4 < 2; }
void normal_equations(const double* inv_t, std::size_t m, double I_p, double theta, double tc, bool offset,
                      const double* r, double* jtj, double* jtr);

}  // namespace kovra::shen
