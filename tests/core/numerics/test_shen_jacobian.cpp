// The Jacobian columns of the Shen model from the inverse times against the plain one-point
// form, value for value, and the plain form against differences of the model.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/analysis/fit_models.h"
#include "core/numerics/shen_jacobian.h"

namespace kovra::shen {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

TEST(ShenJacobian, ColumnsMatchThePointFormBitForBit) {
    const std::vector<double> times{1e-4, 0.0, -0.0, 1e-31, -1e-31, 1e-30, -1e-30, 2.5e-3, -2e-3, 0.05,
                                    std::nan(""), INF, -INF, 7.0, 1e300, 3e-29, 0.1};
    const double params[][3] = {{1.0, 0.1, 0.005}, {2.3, -0.7, 1e-12}, {0.0, 0.0, 0.0}, {1e3, 19.0, 0.5}};
    for (std::size_t n = 0; n <= times.size(); ++n)
        for (const auto& p : params) {
            std::vector<double> inv_t(n), a(n), b(n), c(n);
            inverse_times(times.data(), n, inv_t.data());
            jacobian_columns(inv_t.data(), n, p[0], p[1], p[2], a.data(), b.data(), c.data());
            for (std::size_t i = 0; i < n; ++i) {
                double da, db, dc;
                jacobian_point(times[i], p[0], p[1], p[2], da, db, dc);
                SCOPED_TRACE(testing::Message() << "n=" << n << " x=" << times[i] << " I_p=" << p[0]);
                EXPECT_EQ(std::bit_cast<std::uint64_t>(a[i]), std::bit_cast<std::uint64_t>(da));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(b[i]), std::bit_cast<std::uint64_t>(db));
                EXPECT_EQ(std::bit_cast<std::uint64_t>(c[i]), std::bit_cast<std::uint64_t>(dc));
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
            const double h = 1e-6 * std::abs(base[k]);
            up[k] += h;
            down[k] -= h;
            const double diff = (m_thermal_lens({t}, up[0], up[1], up[2])[0] -
                                 m_thermal_lens({t}, down[0], down[1], down[2])[0]) / (2 * h);
            EXPECT_NEAR(d[k], diff, 1e-7 * (1.0 + std::abs(diff))) << "parameter " << k;
        }
    }
}

}  // namespace
}  // namespace kovra::shen
