#pragma once
// The Jacobian columns of the Shen thermal-lens model I = I_p·b², b = 1 − θ/u,
// u = 1 + 2·tc/t, four times at once (bench_batch: a fit run over 20 offset-model samples of
// 1000 points spends most of its time in these columns).
#include <cstddef>

namespace kovra::shen {

// dI/dI_p, dI/dθ, dI/dtc at one time x; t = 1e-30 where |x| < 1e-30, as in the model. The
// plain form that the array version matches value for value.
void jacobian_point(double x, double I_p, double theta, double tc, double& d_ip, double& d_theta,
                    double& d_tc);

// The same for x[0 … m−1] into three columns of m values.
void jacobian_columns(const double* x, std::size_t m, double I_p, double theta, double tc, double* d_ip,
                      double* d_theta, double* d_tc);

}  // namespace kovra::shen
