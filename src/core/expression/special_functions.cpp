// Bessel J is a thin wrapper over Boost.Math that fixes the domain (Boost's cyl_bessel_j refuses
// negative arguments of non-integer order); the Legendre functions are our own recurrences, since
// Boost's legendre_p refuses |u| > 1 and its spherical_harmonic overflows its factorials once
// n + m passes about 170. The policy below turns domain, pole and range errors into returned values; a
// series that does not settle throws, and that becomes NaN here.
#include "core/expression/special_functions.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/special_functions/bessel.hpp>

namespace kovra::special {
namespace {

namespace bm = boost::math;
using QuietPolicy = bm::policies::policy<
    bm::policies::domain_error<bm::policies::ignore_error>,
    bm::policies::pole_error<bm::policies::ignore_error>,
    bm::policies::overflow_error<bm::policies::ignore_error>,
    bm::policies::underflow_error<bm::policies::ignore_error>,
    bm::policies::denorm_error<bm::policies::ignore_error>,
    bm::policies::evaluation_error<bm::policies::throw_on_error>,  // its "best guess" can be any number
    bm::policies::rounding_error<bm::policies::ignore_error>,
    bm::policies::indeterminate_result_error<bm::policies::ignore_error>,
    bm::policies::promote_double<false>>;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

bool is_whole(double v) { return std::isfinite(v) && v == std::trunc(v); }

// sqrt((2l+1)/(4 pi) (l-m)!/(l+m)!) P_l^m(x), Condon–Shortley phase, for 0 <= m <= l and
// s = sqrt(1 - x^2). The factorials never appear: the normalised functions obey
//   N_m^m = -sqrt((2m+1)/(2m)) s N_{m-1}^{m-1},  N_0^0 = 1/sqrt(4 pi),
//   N_{m+1}^m = sqrt(2m+3) x N_m^m,
//   N_l^m = a_l (x N_{l-1}^m - N_{l-2}^m / a_{l-1}),  a_l = sqrt((4l^2 - 1)/(l^2 - m^2)),
// which is stable upward in l. s^m underflows long before the result does, so both products
// run on values rescaled by exact powers of two, the exponent kept aside.
double normalised_legendre(long l, long m, double x, double s) {
    if (m > 0 && s == 0.0) return 0.0;
    constexpr int STEP = 500;
    const double big = std::ldexp(1.0, STEP);
    const double small = std::ldexp(1.0, -STEP);
    long exponent = 0;  // value = p * 2^exponent
    double p = 1.0 / std::sqrt(4.0 * M_PI);
    for (long k = 1; k <= m; ++k) {
        p *= -std::sqrt(1.0 + 1.0 / static_cast<double>(2 * k)) * s;
        if (std::fabs(p) < small) {
            p *= big;
            exponent -= STEP;
        }
    }
    if (l > m) {
        const double dm = static_cast<double>(m);
        double a_prev = std::sqrt(static_cast<double>(2 * m + 3));
        double p_prev = p;
        p = a_prev * x * p;
        for (long k = m + 2; k <= l; ++k) {
            const double dk = static_cast<double>(k);
            const double a = std::sqrt((4.0 * dk * dk - 1.0) / ((dk - dm) * (dk + dm)));
            const double next = a * (x * p - p_prev / a_prev);
            p_prev = p;
            p = next;
            a_prev = a;
            if (std::fabs(p) > big) {
                p *= small;
                p_prev *= small;
                exponent += STEP;
            }
        }
    }
    if (!std::isfinite(p)) return NaN;
    const long limit = 4 * std::numeric_limits<double>::max_exponent;
    return std::ldexp(p, static_cast<int>(std::clamp(exponent, -limit, limit)));
}

}  // namespace

double bessel_j(double v, double u) {
    if (std::isnan(v) || std::isnan(u)) return NaN;
    if (std::isinf(v)) return NaN;
    if (std::isinf(u)) return 0.0;  // J_v decays like 1/sqrt(u)
    if (v < 0.0 && is_whole(v)) {
        // J_{-n} = (-1)^n J_n
        const double value = bessel_j(-v, u);
        return std::fmod(v, 2.0) == 0.0 ? value : -value;
    }
    if (std::fabs(v) > MAX_ORDER) return (v > 0.0 && std::fabs(u) < 0.5 * v) ? 0.0 : NaN;
    if (u == 0.0) {
        if (v == 0.0) return 1.0;
        if (v > 0.0 || is_whole(v)) return 0.0;
        // Pole of a negative non-integer order: J_v(u) ~ (u/2)^v / Gamma(v+1) as u -> 0+.
        return std::copysign(std::numeric_limits<double>::infinity(), std::tgamma(v + 1.0));
    }
    if (u < 0.0) {
        if (!is_whole(v)) return NaN;
        const double value = bessel_j(v, -u);
        return std::fmod(v, 2.0) == 0.0 ? value : -value;
    }
    try {
        return bm::cyl_bessel_j(v, u, QuietPolicy());
    } catch (...) {
        // Some internal evaluation paths throw whatever the policy says; keep the promise.
        return NaN;
    }
}

double legendre_p(double n, double u) {
    if (!std::isfinite(n) || std::isnan(u)) return NaN;
    double degree = std::trunc(n);
    if (degree < 0) degree = -degree - 1.0;
    if (degree > MAX_DEGREE) return NaN;
    const long l = static_cast<long>(degree);
    if (l == 0) return 1.0;
    if (std::isinf(u)) {
        // Leading term dominates: sign of u^l.
        return (u < 0 && l % 2 == 1) ? -std::numeric_limits<double>::infinity()
                                     : std::numeric_limits<double>::infinity();
    }
    // Bonnet's recurrence (k+1) P_{k+1} = (2k+1) u P_k - k P_{k-1}; valid for every real u.
    double p_prev = 1.0;
    double p = u;
    for (long k = 1; k < l; ++k) {
        const double next = (static_cast<double>(2 * k + 1) * u * p - static_cast<double>(k) * p_prev) /
                            static_cast<double>(k + 1);
        if (std::isinf(next)) {
            // Only |u| > 1 overflows, where P_l(u) has the sign of u^l.
            return (u < 0 && l % 2 == 1) ? -std::numeric_limits<double>::infinity()
                                         : std::numeric_limits<double>::infinity();
        }
        p_prev = p;
        p = next;
    }
    return p;
}

std::complex<double> sph_harm(double m, double n, double theta, double phi) {
    const std::complex<double> nan_value(NaN, NaN);
    if (!std::isfinite(m) || !std::isfinite(n) || std::isnan(theta) || std::isnan(phi)) return nan_value;
    const double order = std::trunc(m);
    const double degree = std::trunc(n);
    if (degree < 0 || degree > MAX_DEGREE || std::fabs(order) > degree) return nan_value;
    if (!std::isfinite(theta) || !std::isfinite(phi)) return nan_value;
    const long l = static_cast<long>(degree);
    const long mm = static_cast<long>(std::fabs(order));
    // P_n^m(cos phi) carries (1 - cos^2 phi)^(m/2) = |sin phi|^m.
    const double x = std::cos(phi);
    const double s = std::fabs(std::sin(phi));
    const double value = normalised_legendre(l, mm, x, s);
    if (std::isnan(value)) return nan_value;
    // Y_n^{-m} = (-1)^m conj(Y_n^m).
    const double angle = static_cast<double>(mm) * theta;
    const double sign = (order < 0 && mm % 2 == 1) ? -1.0 : 1.0;
    const double im = order < 0 ? -std::sin(angle) : std::sin(angle);
    return {sign * value * std::cos(angle), sign * value * im};
}

}  // namespace kovra::special
