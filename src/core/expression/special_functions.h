#pragma once
// Special functions of the expression language, with the domains the program promises:
// outside a function's real domain the value is NaN, at poles and on overflow ±inf; nothing throws.
#include <complex>

namespace kovra::special {

// Bessel function of the first kind J_v(u) of real order v. For u < 0 it is (-1)^n J_n(|u|)
// when v is a whole number n, and NaN otherwise. Orders beyond MAX_ORDER give 0 where J_v
// underflows (|u| < v/2) and NaN elsewhere; so does a value the series cannot settle.
double bessel_j(double v, double u);

// Legendre polynomial P_n(u) for every real u; n is truncated toward zero, and a negative n
// gives P_{-n-1} (the polynomials are symmetric in n about -1/2). NaN for a non-finite n or
// an order beyond MAX_DEGREE.
double legendre_p(double n, double u);

// Spherical harmonic Y_n^m(theta, phi) = sqrt((2n+1)/(4 pi) (n-m)!/(n+m)!) e^{i m theta} P_n^m(cos phi),
// Condon–Shortley phase in P_n^m; theta is the azimuthal angle, phi the polar one. m and n are
// truncated toward zero; NaN (in both parts) for |m| > n, n < 0, non-finite orders or n > MAX_DEGREE.
std::complex<double> sph_harm(double m, double n, double theta, double phi);

// Highest degree of legendre_p and sph_harm, and highest |order| of bessel_j: the cost of each
// grows with it at every sample, and a 400 x 400 grid must still be drawn in seconds.
inline constexpr double MAX_DEGREE = 1.0e4;
inline constexpr double MAX_ORDER = 1.0e4;

}  // namespace kovra::special
