#pragma once
// Array kernels for the expression evaluator and the fit models: sine, cosine and the
// exponential to within a few ulp of libm, written so that they run on whole vectors; square
// root in vector registers.
#include <cstddef>

namespace kovra::fast_math {

// out[i] = sin(in[i]) / cos(in[i]); out may be the same array as in.
void sin(const double* in, double* out, std::size_t n);
void cos(const double* in, double* out, std::size_t n);
// out[i] = exp(in[i]) within 1 ulp of the correctly rounded value; out may be the same array as
// in. exp(x) gives the same bits for one value, on every processor (no fused multiply-add).
void exp(const double* in, double* out, std::size_t n);
double exp(double x);
// out[i] = sqrt(in[i]) (NaN for negatives); out may be the same array as in.
void sqrt(const double* in, double* out, std::size_t n);

}  // namespace kovra::fast_math
