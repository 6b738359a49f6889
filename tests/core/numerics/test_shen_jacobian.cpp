// The Jacobian columns of the Shen model from the inverse times against the plain one-point
// form, value for value, and the plain form against differences of the model.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/analysis/fit_models.h"
#include "core/numerics/normal_products.h"
#include "core/numerics/shen_jacobian.h"

namespace kovra::shen {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

TEST(ShenJacobian, ColumnsMatchThePointFormBitForBit) {
    // Ordinary times stand between zeros of both signs, tiny values on both sides of zero around
    // 1e-30, NaN and infinities, so special values share a block with normal ones.
    const std::vector<double> times{1e-4, 0.0, -0.0, 1e-31, -1e-31, 1e-30, -1e-30, 2.5e-3, -2e-3, 0.05,
                                    std::nan(""), INF, -INF, 7.0, 1e300, 3e-29, 0.1};
    const double params[][3] = {{1.0, 0.1, 0.005}, {2.3, -0.7, 1e-12}, {0.0, 0.0, 0.0}, {1e3, 19.0, 0.5}};
    // Each prefix length from 0 to 17 is run, which covers the empty input and the leftover rows
    // after a block of whatever width the column code uses.
    for (std::size_t n = 0; n <= times.size(); ++n)
        for (const auto& p : params) {
            std::vector<double> inv_t(n), a(n), b(n), c(n);
            // The inverse times depend on x alone, so one array serves any parameter set; only
            // jacobian_columns takes the parameters.
            inverse_times(times.data(), n, inv_t.data());
            jacobian_columns(inv_t.data(), n, p[0], p[1], p[2], a.data(), b.data(), c.data());
            for (std::size_t i = 0; i < n; ++i) {
                double da, db, dc;
                jacobian_point(times[i], p[0], p[1], p[2], da, db, dc);
                SCOPED_TRACE(testing::Message() << "n=" << n << " x=" << times[i] << " I_p=" << p[0]);
                // Comparing bit patterns is stricter than comparing doubles: it tells 0.0 from
                // -0.0, and it lets a NaN match an identical NaN, which == would reject.
                EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(da));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(b[i]), std::bit_cast<std::uint64_t>(db));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(c[i]), std::bit_cast<std::uint64_t>(dc));
            }
        }
}

// The one-pass normal equations against the products of the formed Jacobian, bit for bit: the
// row counts they serve around the four-row blocks, with and without the offset's column of
// ones.
TEST(ShenJacobian, NormalEquationsMatchTheProductsOfTheColumns) {
    // With blocks of four rows, 2000 leaves no row over and 2001 leaves one, and both are served;
    // 2002 and 2003 leave two and three and are refused. The row counts looped over below all
    // leave 0 or 1 for the same reason.
    EXPECT_TRUE(normal_equations_apply(2000) && normal_equations_apply(2001));
    EXPECT_FALSE(normal_equations_apply(2002) || normal_equations_apply(2003));
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double params[][3] = {{1.0, 0.1, 0.005}, {2.3, -0.7, 1e-4}, {0.8, 3.0, 0.02}};
    for (std::size_t m : {1u, 4u, 5u, 8u, 9u, 2000u, 2001u}) {
        std::vector<double> x(m), r(m), inv_t(m);
        for (std::size_t i = 0; i < m; ++i) {
            x[i] = 1e-4 + 0.05 * unit(gen);
            r[i] = unit(gen) - 0.5;
        }
        // Must come before inverse_times, which would otherwise never see the zero. The test on m
        // keeps index 2 in range for the one-row case.
        if (m > 3) x[2] = 0.0;  // a guarded time
        inverse_times(x.data(), m, inv_t.data());
        for (const auto& p : params)
            for (const bool offset : {false, true}) {
                const std::size_t n = offset ? 4 : 3;
                // J is stored column by column and starts filled with ones. jacobian_columns
                // overwrites the first three columns, so with the offset the fourth stays at 1,
                // the derivative of an additive constant. For m = 5 these are entries 15 to 19.
                std::vector<double> J(m * n, 1.0), G(n * n), g(n), fused_G(n * n), fused_g(n);
                jacobian_columns(inv_t.data(), m, p[0], p[1], p[2], J.data(), J.data() + m, J.data() + 2 * m);
                numerics::gram_matrix(J.data(), static_cast<std::ptrdiff_t>(m), static_cast<std::ptrdiff_t>(n), G.data());
                numerics::transposed_product(J.data(), static_cast<std::ptrdiff_t>(m), static_cast<std::ptrdiff_t>(n),
                                             r.data(), g.data());
                // Works from the inverse times and the residuals without being given J, so
                // agreement with gram_matrix and transposed_product shows that it adds the same
                // terms with the same rounding.
                normal_equations(inv_t.data(), m, p[0], p[1], p[2], offset, r.data(), fused_G.data(), fused_g.data());
                SCOPED_TRACE(testing::Message() << "m=" << m << " n=" << n << " theta=" << p[1]);
                // The whole square is compared, both triangles included, so the two forms must
                // agree on which entries they fill as well as on the values.
                for (std::size_t k = 0; k < n * n; ++k)
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(fused_G[k]), std::bit_cast<std::uint64_t>(G[k])) << "JᵀJ " << k;
                for (std::size_t k = 0; k < n; ++k)
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(fused_g[k]), std::bit_cast<std::uint64_t>(g[k])) << "Jᵀr " << k;
            }
    }
}

TEST(ShenJacobian, PointFormIsTheModelsDerivative) {
    const double I_p = 1.3, theta = 0.2, tc = 0.004;
    for (const double t : {1e-4, 2e-3, 0.01, 0.08}) {
        SCOPED_TRACE(t);
        double d[3];
        jacobian_point(t, I_p, theta, tc, d[0], d[1], d[2]);
        const double base[3] = {I_p, theta, tc};
        for (int k = 0; k < 3; ++k) {
            double up[3] = {base[0], base[1], base[2]}, down[3] = {base[0], base[1], base[2]};
            // The step scales with the parameter, since the three differ widely in size: 1.3e-6
            // for I_p but 4e-9 for tc. It needs a nonzero base value, or the quotient below would
            // divide by zero.
            const double h = 1e-6 * std::abs(base[k]);
            up[k] += h;
            down[k] -= h;
            const double diff = (m_thermal_lens({t}, up[0], up[1], up[2])[0] -
                                 m_thermal_lens({t}, down[0], down[1], down[2])[0]) / (2 * h);
            // The 1 added to the size of the derivative makes the tolerance absolute near zero and
            // relative for large slopes.
            EXPECT_NEAR(d[k], diff, 1e-7 * (1.0 + std::abs(diff))) << "parameter " << k;
        }
    }
}

}  // namespace
}  // namespace kovra::shen
