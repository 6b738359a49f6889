// Thin wrappers over Boost.Math that fix the domains and argument conventions:
// Boost's cyl_bessel_j refuses negative arguments of non-integer order, its legendre_p refuses
// |u| > 1, and its spherical_harmonic takes (n, m, polar, azimuthal) with unsigned n and gives 0
// for |m| > n. The policy below turns domain, pole and range errors into returned values; a
// series that does not settle throws, and that becomes NaN here.
#include "core/expression/special_functions.h"

#include <cmath>
#include <limits>

#include <boost/math/special_functions/bessel.hpp>
#include <boost/math/special_functions/spherical_harmonic.hpp>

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
    // P_n^m(cos phi) carries (1 - cos^2 phi)^(m/2) = |sin phi|^m, whereas Boost uses sin phi itself:
    // move phi into [0, pi] with the same cosine so that both agree.
    double polar = std::fmod(std::fabs(phi), 2.0 * M_PI);
    if (polar > M_PI) polar = 2.0 * M_PI - polar;
    try {
        // Boost: spherical_harmonic(n, m, polar, azimuthal).
        return bm::spherical_harmonic(static_cast<unsigned>(degree), static_cast<int>(order), polar, theta,
                                      QuietPolicy());
    } catch (...) {
        return nan_value;
    }
}

}  // namespace kovra::special
