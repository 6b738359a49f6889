// Special-function wrappers at the edges of their domains, and the vectorised sine and cosine.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include <boost/math/special_functions/spherical_harmonic.hpp>

#include "core/numerics/fast_math.h"
#include "core/expression/special_functions.h"

using namespace kovra;

namespace {

const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(SpecialFunctions, BesselKnownValues) {
    EXPECT_NEAR(special::bessel_j(0, 1), 0.7651976865579666, 1e-15);
    EXPECT_NEAR(special::bessel_j(1, 1), 0.4400505857449335, 1e-15);
    EXPECT_NEAR(special::bessel_j(0, 2), 0.22389077914123567, 1e-15);
    EXPECT_NEAR(special::bessel_j(2, 10), 0.2546303137, 1e-10);
    // Half-integer orders are elementary: J_1/2(u) = sqrt(2/(pi u)) sin u.
    for (double u : {0.1, 1.0, 7.5, 40.0}) EXPECT_NEAR(special::bessel_j(0.5, u), std::sqrt(2 / (M_PI * u)) * std::sin(u), 1e-14);
    EXPECT_EQ(special::bessel_j(0, 0), 1.0);
    EXPECT_EQ(special::bessel_j(3, 0), 0.0);
    EXPECT_EQ(special::bessel_j(0, INF), 0.0);
}

TEST(SpecialFunctions, BesselOfNegativeArguments) {
    for (double u : {0.3, 2.0, 9.7}) {
        EXPECT_EQ(special::bessel_j(0, -u), special::bessel_j(0, u));
        EXPECT_EQ(special::bessel_j(1, -u), -special::bessel_j(1, u));
        EXPECT_EQ(special::bessel_j(2, -u), special::bessel_j(2, u));
        EXPECT_EQ(special::bessel_j(-3, -u), -special::bessel_j(-3, u));
        EXPECT_TRUE(std::isnan(special::bessel_j(0.5, -u)));
        EXPECT_TRUE(std::isnan(special::bessel_j(-1.5, -u)));
    }
    // J_{-n} = (-1)^n J_n
    EXPECT_NEAR(special::bessel_j(-1, 2), -special::bessel_j(1, 2), 1e-15);
    // A negative non-integer order has a pole at 0.
    EXPECT_TRUE(std::isinf(special::bessel_j(-1.5, 0)));
    EXPECT_TRUE(std::isnan(special::bessel_j(NaN, 1)));
    EXPECT_TRUE(std::isnan(special::bessel_j(INF, 1)));
}

TEST(SpecialFunctions, BesselOfHugeOrdersIsBoundedInCost) {
    // Beyond the highest order: 0 where J_v underflows, NaN where it would take long to compute.
    EXPECT_EQ(special::bessel_j(1e300, 1.0), 0.0);
    EXPECT_EQ(special::bessel_j(-2e6, 3.0), 0.0);  // whole negative order: (-1)^n J_n
    EXPECT_TRUE(std::isnan(special::bessel_j(1e9, 1e9)));
    EXPECT_TRUE(std::isnan(special::bessel_j(-1e6 - 0.5, 3.0)));
    // Within it, values are real numbers and not the input echoed back.
    EXPECT_NEAR(special::bessel_j(1000, 1000), 0.0447307, 1e-6);
    EXPECT_TRUE(std::isnan(special::bessel_j(1, NaN)));
}

TEST(SpecialFunctions, LegendreForEveryRealArgument) {
    for (double u : {-3.0, -1.0, -0.4, 0.0, 0.7, 1.0, 2.0, 10.0}) {
        EXPECT_EQ(special::legendre_p(0, u), 1.0);
        EXPECT_EQ(special::legendre_p(1, u), u);
        EXPECT_NEAR(special::legendre_p(2, u), (3 * u * u - 1) / 2, 1e-12 * std::max(1.0, u * u));
        EXPECT_NEAR(special::legendre_p(3, u), (5 * u * u * u - 3 * u) / 2, 1e-12 * std::max(1.0, std::fabs(u * u * u)));
    }
    EXPECT_EQ(special::legendre_p(7, 1.0), 1.0);
    EXPECT_EQ(special::legendre_p(7, -1.0), -1.0);
    // Truncation toward zero and the symmetry P_{-n} = P_{n-1}.
    EXPECT_EQ(special::legendre_p(2.9, 0.5), special::legendre_p(2, 0.5));
    EXPECT_EQ(special::legendre_p(-2.9, 0.5), special::legendre_p(-2, 0.5));
    EXPECT_EQ(special::legendre_p(-3, 2.0), special::legendre_p(2, 2.0));
    // Overflow is infinity with the sign of u^n, not NaN.
    EXPECT_EQ(special::legendre_p(400, 1e3), INF);
    EXPECT_EQ(special::legendre_p(401, -1e3), -INF);
    EXPECT_TRUE(std::isnan(special::legendre_p(NaN, 0.5)));
    EXPECT_TRUE(std::isnan(special::legendre_p(INF, 0.5)));
    EXPECT_TRUE(std::isnan(special::legendre_p(1e12, 0.5)));
}

TEST(SpecialFunctions, SphericalHarmonicConvention) {
    const double theta = 0.3, phi = 0.7;  // theta azimuthal, phi polar
    const auto y10 = special::sph_harm(0, 1, theta, phi);
    EXPECT_NEAR(y10.real(), std::sqrt(3 / (4 * M_PI)) * std::cos(phi), 1e-15);
    EXPECT_EQ(y10.imag(), 0.0);
    const auto y11 = special::sph_harm(1, 1, theta, phi);  // Condon–Shortley phase: minus sign
    EXPECT_NEAR(y11.real(), -std::sqrt(3 / (8 * M_PI)) * std::sin(phi) * std::cos(theta), 1e-15);
    EXPECT_NEAR(y11.imag(), -std::sqrt(3 / (8 * M_PI)) * std::sin(phi) * std::sin(theta), 1e-15);
    const auto y1m1 = special::sph_harm(-1, 1, theta, phi);
    EXPECT_NEAR(y1m1.real(), std::sqrt(3 / (8 * M_PI)) * std::sin(phi) * std::cos(theta), 1e-15);
    EXPECT_NEAR(y1m1.imag(), -std::sqrt(3 / (8 * M_PI)) * std::sin(phi) * std::sin(theta), 1e-15);
    const auto y22 = special::sph_harm(2, 2, theta, phi);
    EXPECT_NEAR(y22.real(), 0.25 * std::sqrt(15 / (2 * M_PI)) * std::pow(std::sin(phi), 2) * std::cos(2 * theta), 1e-15);
    // Orders are truncated toward zero.
    EXPECT_EQ(special::sph_harm(1.9, 1.2, theta, phi), y11);
    // A polar angle outside [0, pi] enters through cos(phi) and sqrt(1 - cos^2 phi) = |sin phi|.
    const auto y21 = special::sph_harm(1, 2, theta, 4.0);
    EXPECT_NEAR(y21.real(), -std::sqrt(15 / (8 * M_PI)) * std::fabs(std::sin(4.0)) * std::cos(4.0) * std::cos(theta), 1e-15);
}

TEST(SpecialFunctions, SphericalHarmonicOutsideItsOrders) {
    for (auto [m, n] : {std::pair{2.0, 1.0}, {-3.0, 2.0}, {0.0, -1.0}, {NaN, 1.0}, {0.0, INF}}) {
        const auto y = special::sph_harm(m, n, 0.1, 0.2);
        EXPECT_TRUE(std::isnan(y.real()) && std::isnan(y.imag())) << m << " " << n;
    }
}

// High degrees, where (n+m)! overflows: values of the defining formula in 60-digit arithmetic.
TEST(SpecialFunctions, SphericalHarmonicHighDegrees) {
    struct Case { double m, n, theta, phi, re, im; };
    const Case cases[] = {
        {90, 90, 0.0, 1.5707963267948966, 0.9248784664078835, 0.0},
        {88, 88, 0.0, 1.5707963267948966, 0.91974009367087258, 0.0},
        {75, 150, 0.3, 1.2, 0.2390141611763527, 0.13333446554203375},
        {-75, 150, 0.3, 1.2, -0.2390141611763527, 0.13333446554203375},
        {200, 400, 0.7, 0.9, -0.059950247744717162, 0.29707572257593689},
        {0, 1000, 0.0, 0.4, -0.4632143295969665, 0.0},
        {500, 1000, 1.1, 2.0, 0.3464650775776956, 0.077944151698180562},
        {2000, 5000, 0.3, 0.8, -0.39127117001801963, 0.017304216186467481},
        {3000, 10000, 0.25, 1.0, 0.029772903386061547, -0.033258697075731132},
        {50, 10000, 0.1, 3.0, 0.17269583259536643, -0.58380085360488386},
        {1, 10000, 0.0, 0.7, -0.038098030694205243, 0.0},
        {10000, 10000, 0.0, 1.5, 3.8357191677108433e-11, 0.0},
        {9990, 10000, 0.5, 1.4, 2.3730926906270788e-53, -3.1585124710823084e-54},  // s^m alone underflows
    };
    for (const Case& c : cases) {
        const auto y = special::sph_harm(c.m, c.n, c.theta, c.phi);
        const double scale = std::hypot(c.re, c.im);
        EXPECT_NEAR(y.real(), c.re, 1e-10 * scale) << c.m << " " << c.n;
        EXPECT_NEAR(y.imag(), c.im, 1e-10 * scale) << c.m << " " << c.n;
    }
    // Far in the evanescent zone near a pole the value is a true zero, not a lost one.
    EXPECT_EQ(special::sph_harm(5000, 5000, 0.0, 1e-3), std::complex<double>(0.0, 0.0));
}

// Moderate degrees against Boost's own formula, which holds while its factorials do.
TEST(SpecialFunctions, SphericalHarmonicAgreesWithBoost) {
    for (int n : {0, 1, 2, 5, 13, 40, 84}) {
        for (int m : {-n, -n / 2, 0, n / 3, n}) {
            for (double phi : {0.0, 0.05, 1.0, M_PI / 2, 2.5, M_PI}) {
                const double theta = 0.37 * (m + 1);
                const auto want = boost::math::spherical_harmonic(static_cast<unsigned>(n), m, phi, theta);
                const auto got = special::sph_harm(m, n, theta, phi);
                const double tol = 1e-12 * std::max(1.0, std::abs(want));
                EXPECT_NEAR(got.real(), want.real(), tol) << m << " " << n << " " << phi;
                EXPECT_NEAR(got.imag(), want.imag(), tol) << m << " " << n << " " << phi;
            }
        }
    }
}

std::int64_t ulp_distance(double a, double b) {
    if (a == b) return 0;
    std::int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    if (ia < 0) ia = std::numeric_limits<std::int64_t>::min() - ia;
    if (ib < 0) ib = std::numeric_limits<std::int64_t>::min() - ib;
    return ia > ib ? ia - ib : ib - ia;
}

TEST(FastMath, SineAndCosineWithinAFewUlpOfLibm) {
    std::mt19937_64 rng(7);
    std::vector<double> x(20011), s(x.size()), c(x.size());
    for (double range : {1e-6, 1.0, 10.0, 1e3, 9e5}) {
        std::uniform_real_distribution<double> d(-range, range);
        for (double& v : x) v = d(rng);
        fast_math::sin(x.data(), s.data(), x.size());
        fast_math::cos(x.data(), c.data(), x.size());
        std::int64_t worst_s = 0, worst_c = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            worst_s = std::max(worst_s, ulp_distance(s[i], std::sin(x[i])));
            worst_c = std::max(worst_c, ulp_distance(c[i], std::cos(x[i])));
        }
        EXPECT_LE(worst_s, 4) << range;
        EXPECT_LE(worst_c, 4) << range;
    }
}

TEST(FastMath, SpecialArgumentsAndInPlace) {
    std::vector<double> x{0.0, -0.0, INF, -INF, NaN, 1e300, -1e7, 1e-310, M_PI};
    std::vector<double> s(x.size());
    fast_math::sin(x.data(), s.data(), x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(std::sin(x[i]))) {
            EXPECT_TRUE(std::isnan(s[i]));
        } else {
            EXPECT_LE(ulp_distance(s[i], std::sin(x[i])), 4) << x[i];
        }
    }
    EXPECT_TRUE(std::signbit(s[1]));  // sin(-0) = -0
    std::vector<double> y = x;
    fast_math::cos(y.data(), y.data(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i)
        if (std::isfinite(x[i])) {
            EXPECT_LE(ulp_distance(y[i], std::cos(x[i])), 4) << x[i];
        }
    std::vector<double> r{4.0, -1.0, 0.0, 2.0, 9.0};
    fast_math::sqrt(r.data(), r.data(), r.size());
    EXPECT_EQ(r[0], 2.0);
    EXPECT_TRUE(std::isnan(r[1]));
    EXPECT_EQ(r[4], 3.0);
}

// Within 1 ulp of the exact value, so at most 1 ulp from libm's correctly rounded one; the
// one-value form gives the same bits as the array form, whose length here leaves a tail.
TEST(FastMath, ExponentialWithinOneUlpOfLibm) {
    std::mt19937_64 rng(11);
    std::vector<double> x(20011), e(x.size());
    for (double range : {1e-9, 0.5, 5.0, 60.0, 708.0}) {
        std::uniform_real_distribution<double> d(-range, range);
        for (double& v : x) v = d(rng);
        fast_math::exp(x.data(), e.data(), x.size());
        std::int64_t worst = 0;
        std::size_t mismatched = 0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            worst = std::max(worst, ulp_distance(e[i], std::exp(x[i])));
            mismatched += ulp_distance(e[i], fast_math::exp(x[i])) != 0;
        }
        EXPECT_LE(worst, 1) << range;
        EXPECT_EQ(mismatched, 0u) << range;
    }
}

// Outside the range of the fast form: libm's values (0 far below), in blocks as alone.
TEST(FastMath, ExponentialOfSpecialArguments) {
    const std::vector<double> special{0.0, -0.0, 1.0, INF, -INF, NaN, 709.5, 710.0, -708.5, -720.0, -745.0, -746.5, -1e300, 2.0};
    std::vector<double> x;
    for (int copy = 0; copy < 3; ++copy) x.insert(x.end(), special.begin(), special.end());
    std::vector<double> e = x;
    fast_math::exp(e.data(), e.data(), e.size());  // in place
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double expected = std::exp(x[i]);
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(e[i])) << x[i];
            EXPECT_TRUE(std::isnan(fast_math::exp(x[i])));
        } else {
            EXPECT_LE(ulp_distance(e[i], expected), 1) << x[i];
            EXPECT_EQ(ulp_distance(e[i], fast_math::exp(x[i])), 0) << x[i];
        }
    }
    EXPECT_EQ(fast_math::exp(0.0), 1.0);
    EXPECT_EQ(fast_math::exp(-720.0), std::exp(-720.0));  // a subnormal result, from libm
    EXPECT_EQ(fast_math::exp(-800.0), 0.0);
    EXPECT_EQ(fast_math::exp(710.0), INF);
}

}  // namespace
