// Unbounded fits (_try) against the reference fits, and R².
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/error.h"
#include "core/fitting.h"
#include "test_fit_support.h"

namespace kovra {
namespace {

using fit_test::load_reference;
using fit_test::numbers;

const fit_test::Json& reference() {
    static const fit_test::Json ref = load_reference("fits.json");
    return ref;
}

// From the same start the fit lands where the reference lands: R² to 1e-7 and the parameters
// to 1e-6 (relative) when the problem is well conditioned; where the reference stopped in a
// poor local minimum, at least its R².
void expect_like_reference(const fit_test::Json& c, bool compare_params) {
    const std::string name = c["model"];
    const ModelEntry* model = find_model(name);
    ASSERT_NE(model, nullptr);
    const Array x = numbers(c["x"]), y = numbers(c["y"]), p0 = numbers(c["p0"]);
    const double ref_r2 = fit_test::number(c["r2"]);
    const auto [params, r2] = _try(model->function, x, y, p0);
    EXPECT_GE(r2, ref_r2 - 1e-7) << name << " n=" << x.size();
    if (std::abs(r2 - ref_r2) > 1e-7) return;  // a better minimum than the reference's
    const Array expected = numbers(c["popt"]);
    const Array curve = model->function(x, params), ref_curve = model->function(x, expected);
    const auto [lo, hi] = std::minmax_element(y.begin(), y.end());
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(curve[i], ref_curve[i], 1e-5 * (*hi - *lo)) << name << " at x=" << x[i];
    if (!compare_params) return;
    for (std::size_t i = 0; i < params.size(); ++i)
        EXPECT_NEAR(params[i], expected[i], 1e-6 * std::max(1.0, std::abs(expected[i])))
            << name << " n=" << x.size() << " p[" << i << "]";
}

TEST(FitLm, ReproducesReferenceFits) {
    for (const auto& c : reference()["lm"]) {
        ASSERT_TRUE(c["ok"].get<bool>());
        // The offset thermal-lens model trades I_p, θ and C off: its parameters are not
        // determined, only its curve.
        expect_like_reference(c, c["model"] != "Lente Térmica + Offset");
    }
}

TEST(FitLm, ReproducesReferenceFitsOfTheOtherModels) {
    for (const auto& c : reference()["lm_fits"]) {
        ASSERT_TRUE(c["ok"].get<bool>());
        // "stability" is how far rounding alone moves the reference's parameters.
        expect_like_reference(c, fit_test::number(c["stability"]) < 1e-8);
    }
}

TEST(FitLm, FailsOnBadInput) {
    const ModelFunction line = find_model("Linear")->function;
    EXPECT_THROW(_try(line, {1.0}, {2.0}, {1.0, 1.0}), Error);  // fewer samples than parameters
    EXPECT_NO_THROW(_try(line, {1.0, 2.0}, {2.0, 3.0}, {1.0, 1.0}));  // as many is enough
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(_try(line, {1.0, 2.0, 3.0}, {2.0, nan, 3.0}, {1.0, 1.0}), Error);
    EXPECT_THROW(_try(line, {1.0, INFINITY, 3.0}, {2.0, 1.0, 3.0}, {1.0, 1.0}), Error);
}

TEST(FitLm, RSquared) {
    EXPECT_DOUBLE_EQ(_r2({1.0, 2.0, 3.0}, {1.0, 2.0, 3.0}), 1.0);
    EXPECT_DOUBLE_EQ(_r2({1.0, 2.0, 3.0}, {2.0, 2.0, 2.0}), 0.0);
    EXPECT_EQ(_r2({2.0, 2.0}, {1.0, 5.0}), 0.0);  // constant signal
    EXPECT_TRUE(std::isnan(_r2({1.0, 2.0}, {1.0, INFINITY})));
    EXPECT_TRUE(std::isnan(_r2({1.0, 2.0}, {1.0, -INFINITY})));
    EXPECT_TRUE(std::isnan(_r2({2.0, 2.0}, {1.0, NAN})));
}

}  // namespace
}  // namespace kovra
